/*
 * Works out which text a write that stopped early has left in a field. The possible outcomes are
 * listed first, then compared one by one with what the element reads from the write's position.
 * One search first rules out a field that still holds the old text; the other compares a list that
 * the caller already has. Where offsets count in the element's value, that value is read once per
 * search and shared by the comparisons.
 */
#include "TazelKit/TextAccess/LandedWrite.h"

#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/TextAccess/AXAttributes.h"

#include <algorithm>

namespace tazel::LandedWrite {

std::vector<QString> candidates(const QString& original, const QString& result) {
    std::vector<QString> texts{result};
    const TextDiff::SafeHunks safe = TextDiff::safeHunks(original, result);
    if (!safe.hunks.empty()) {
        texts.push_back(TextDiff::apply(safe.hunks, original));
        texts.push_back(TextDiff::apply({safe.hunks.back()}, original));
    }
    std::vector<QString> distinct;
    for (QString& text : texts) {
        // Keeps the first of equal texts: with a single safe hunk both applications agree and are
        // listed once. The whole result stays in front, so it is tried first.
        if (text != original && std::find(distinct.begin(), distinct.end(), text) == distinct.end()) {
            distinct.push_back(std::move(text));
        }
    }
    return distinct;
}

namespace {

// Whether the element reads `text` from `at`; `value` is its value, read once, where offsets are
// the value's.
bool reads(const AXElement& element, qsizetype at, AXTextProvider::Offsets offsets,
           const std::optional<QString>& value, const QString& text) {
    if (offsets == AXTextProvider::Offsets::rangeText) {
        return AXTextProvider::string({at, text.size()}, element) == text;
    }
    // The length test comes first because mid cuts short at the end: 3 units at offset 4 need a
    // value of at least 7.
    return value && value->size() >= at + text.size() && QStringView(*value).mid(at, text.size()) == text;
}

std::optional<QString> valueFor(const AXElement& element, AXTextProvider::Offsets offsets) {
    return offsets == AXTextProvider::Offsets::value
               ? AX::attributeIfPresent<QString>(element, AXAttributeName::value)
               : std::nullopt;
}

} // namespace

std::optional<QString> find(const AXElement& element, qsizetype at, AXTextProvider::Offsets offsets,
                            const QString& original, const QString& result) {
    if (!element || at < 0) {
        return std::nullopt;
    }
    const std::optional<QString> value = valueFor(element, offsets);
    // A field that still reads the old text holds nothing of the write (a result that the old text
    // begins with, say, is no sign of one).
    if (reads(element, at, offsets, value, original)) {
        return std::nullopt;
    }
    for (const QString& candidate : candidates(original, result)) {
        if (reads(element, at, offsets, value, candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<QString> held(const AXElement& element, qsizetype at, AXTextProvider::Offsets offsets,
                            const std::vector<QString>& texts) {
    if (!element || at < 0) {
        return std::nullopt;
    }
    const std::optional<QString> value = valueFor(element, offsets);
    // Only the length of each text is compared, so order matters: with "ab" before "abc", a field
    // reading "abc" answers "ab".
    for (const QString& text : texts) {
        if (reads(element, at, offsets, value, text)) {
            return text;
        }
    }
    return std::nullopt;
}

} // namespace tazel::LandedWrite
