/*
 * Measures, splits, classifies and case-maps text, with Qt strings at the surface and ICU behind
 * the character boundaries and case mappings. `toIcu` and `fromIcu` carry text across; both sides
 * hold UTF-16, so an ICU offset is also a QString offset.
 */
#include "TazelKit/Engine/LocalTools/LocalText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include <memory>

namespace tazel::LocalText {

bool exceedsUtf8Bytes(QStringView text, qsizetype limit) {
    qsizetype bytes = 0;
    for (const QChar unit : text) {
        const char16_t value = unit.unicode();
        // A surrogate pair is four bytes in UTF-8: two for each half.
        bytes += value < 0x80 ? 1 : value < 0x800 ? 2 : unit.isSurrogate() ? 2 : 3;
        // Tested inside the loop so that the work depends on `limit`, not on the text's length. A
        // text of exactly `limit` bytes passes.
        if (bytes > limit) {
            return true;
        }
    }
    return false;
}

std::vector<QString> characters(const QString& text) {
    std::vector<QString> result;
    if (text.isEmpty()) {
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        // Without break data every unit stands alone, which is still a safe split.
        for (const QChar unit : text) {
            result.emplace_back(unit);
        }
        return result;
    }
    // The iterator reads this string while it runs, so it has to stay alive and unchanged until
    // the loop ends.
    const icu::UnicodeString subject = toIcu(text);
    breaks->setText(subject);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        // An "e" followed by a combining accent comes out as one piece of two units.
        result.push_back(text.mid(start, end - start));
    }
    return result;
}

// Looks at the first unit only, so "\r\n", which is a single character here, counts through its
// "\r".
bool isWhiteSpace(QStringView character) {
    return !character.isEmpty() && character.front().isSpace();
}

bool isLineBreak(QChar unit) {
    switch (unit.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isLineBreak(QStringView character) {
    return !character.isEmpty() && isLineBreak(character.front());
}

bool isBlank(QChar unit) {
    return unit.isSpace() && !isLineBreak(unit);
}

// Stops at line breaks, so a leading or trailing "\n" survives, along with blanks on its inner
// side.
QString blankTrimmed(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start])) {
        ++start;
    }
    while (end > start && isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(start, end - start).toString();
}

QString collapsedWhiteSpace(const QString& text) {
    // `simplified` also drops white space at both ends.
    return text.simplified();
}

QString lowercased(const QString& text) {
    icu::UnicodeString value = toIcu(text);
    return fromIcu(value.toLower(icu::Locale::getRoot()));
}

QString uppercased(const QString& text) {
    icu::UnicodeString value = toIcu(text);
    return fromIcu(value.toUpper(icu::Locale::getRoot()));
}

icu::UnicodeString toIcu(QStringView text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    // The length is passed because ICU's buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace tazel::LocalText
