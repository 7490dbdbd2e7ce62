/*
 * Counts, cuts and splits text at the character boundaries ICU finds. The three functions share
 * `walk`, which reports each boundary as an offset in UTF-16 units, the unit `QString` indexes by.
 * When it answers -1, each falls back to single units.
 */
#include "TazelKit/Support/Characters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace tazel::Characters {

namespace {

// Calls `visit` with the end of each character in turn until it returns false; returns the end of
// the last character visited, or -1 when ICU cannot break the text (every unit then counts alone).
template <typename Visit>
qsizetype walk(const QString& text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        return -1;
    }
    // Aliases the buffer of `text` without copying it, so `text` must stay alive and unchanged
    // during the walk.
    const icu::UnicodeString view(false, reinterpret_cast<const UChar*>(text.utf16()),
                                  static_cast<int32_t>(text.size()));
    breaks->setText(view);
    qsizetype end = 0;
    for (int32_t next = breaks->next(); next != icu::BreakIterator::DONE; next = breaks->next()) {
        if (!visit(qsizetype{next})) {
            break;
        }
        end = next;
    }
    return end;
}

} // namespace

qsizetype count(const QString& text) {
    qsizetype characters = 0;
    const qsizetype end = walk(text, [&](qsizetype) {
        ++characters;
        return true;
    });
    return end < 0 ? text.size() : characters;
}

QString prefix(const QString& text, qsizetype limit) {
    if (limit <= 0) {
        return QString();
    }
    qsizetype taken = 0;
    // The visit that returns false does not move `end`: with limit 2 on "abc", the third visit
    // stops the walk and `end` stays 2.
    const qsizetype end = walk(text, [&](qsizetype) { return taken++ < limit; });
    return end < 0 ? text.left(limit) : text.left(end);
}

std::vector<QString> split(const QString& text) {
    std::vector<QString> characters;
    qsizetype start = 0;
    const qsizetype end = walk(text, [&](qsizetype next) {
        characters.push_back(text.mid(start, next - start));
        start = next;
        return true;
    });
    if (end < 0) {
        characters.clear();
        // Without ICU a surrogate pair comes out as two strings, matching what `count` then
        // answers.
        for (const QChar unit : text) {
            characters.emplace_back(unit);
        }
    }
    return characters;
}

} // namespace tazel::Characters
