/*
 * Keeps a mark in a field's text and a hash of all that precedes it, so a later read can detect an
 * edit there without a stored copy. Each change of the mark also renews the hash; the two must
 * agree, or restartIfEdited would report an edit that never happened.
 */
#include "App/AlwaysOn/AlwaysOnFieldState.h"

#include <QHash>

#include <algorithm>

namespace tazel {

AlwaysOnFieldState::AlwaysOnFieldState(AXElement element)
    : element(std::move(element))
    , prefixHash(hash(QStringView())) {
}

size_t AlwaysOnFieldState::hash(QStringView text) {
    return qHash(text, 0);
}

void AlwaysOnFieldState::markClean(const TextSegment& segment, const QString& value) {
    if (segment.mayBeUnfinished) {
        return;
    }
    const qsizetype end = segment.range.location + segment.range.length;
    if (end <= value.size() && end > cleanUpTo) {
        cleanUpTo = end;
        prefixHash = hash(QStringView(value).left(end));
    }
}

void AlwaysOnFieldState::markChecked(qsizetype end, const QString& value) {
    cleanUpTo = std::clamp<qsizetype>(end, 0, value.size());
    prefixHash = hash(QStringView(value).left(cleanUpTo));
}

void AlwaysOnFieldState::reset() {
    cleanUpTo = 0;
    prefixHash = hash(QStringView());
}

std::optional<qsizetype> AlwaysOnFieldState::restartIfEdited(const QString& text, qsizetype caret) {
    if (text.size() >= cleanUpTo && hash(QStringView(text).left(cleanUpTo)) == prefixHash) {
        return std::nullopt;
    }
    const qsizetype searchEnd = std::clamp<qsizetype>(caret, 0, text.size());
    // In "ab\ncd" with the caret at 5 the search finds the newline at 2 and the mark becomes 3. A
    // caret at 0 skips the search, since Qt reads a start of -1 as the last character. No newline
    // gives mark 0.
    const qsizetype newline = searchEnd > 0 ? text.lastIndexOf(QLatin1Char('\n'), searchEnd - 1) : -1;
    cleanUpTo = newline + 1;
    prefixHash = hash(QStringView(text).left(cleanUpTo));
    return cleanUpTo;
}

} // namespace tazel
