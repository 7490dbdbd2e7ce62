#pragma once

#include <QString>
#include <QStringView>

// Small Unicode helpers over UTF-16 text shared by the text analysis code.
namespace tazel::Unicode {

// Whether two texts are equal under Unicode canonical equivalence (é precomposed equals e + U+0301).
bool canonicallyEqual(QStringView a, QStringView b);

// The text in a canonical form (NFC): two texts are canonically equivalent exactly when their
// canonical forms are equal unit for unit. Text without decomposable units comes back as is.
QString canonicalForm(const QString& text);

// Whether a character (a grapheme cluster) counts as a blank: its first scalar has the Unicode
// White_Space property.
bool isBlankCharacter(QStringView character);

// UTF-16 length of the leading (trailing) characters that are blanks.
qsizetype leadingBlankLength(QStringView text);
qsizetype trailingBlankLength(QStringView text);

// The platform set of whitespace and newlines, for one UTF-16 unit: general category Z, the tab
// U+0009, U+000A to U+000D and U+0085. A surrogate unit is never in it.
bool isWhitespaceOrNewline(char16_t unit);

// The text without the whitespace and newlines (`isWhitespaceOrNewline`) at both ends.
QString trimmingWhitespaceAndNewlines(const QString& text);

// The platform set of newlines, for one UTF-16 unit: U+000A to U+000D, U+0085, U+2028 and U+2029.
constexpr bool isNewline(char16_t unit) {
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

// Whether any unit of the text is in the platform set of newlines.
inline bool containsNewline(QStringView text) {
    for (const QChar unit : text) {
        if (isNewline(unit.unicode())) {
            return true;
        }
    }
    return false;
}

// Whether a scalar is a letter, a mark or a number: the platform's alphanumeric set.
bool isAlphanumeric(char32_t scalar);

constexpr bool isSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}
constexpr bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace tazel::Unicode
