#pragma once

#include <QString>
#include <QStringView>

#include <unicode/unistr.h>

#include <vector>

// Text helpers shared by the local tools (calculators, dates, clocks, transforms).
namespace tazel::LocalText {

// The work limit of the local tools' phrase patterns (see Regex): some of them can backtrack
// without end on long texts of blanks and unit words. About 200 000 steps, far more than any
// phrase a person types needs (a few thousand); a text that would take longer is no phrase.
inline constexpr int regexTimeLimit = 20;

// Whether the UTF-8 form of `text` is longer than `limit` bytes. Stops counting past the limit,
// so an oversized text is refused without converting it.
bool exceedsUtf8Bytes(QStringView text, qsizetype limit);

// The user-perceived characters (extended grapheme clusters) of a text, in order.
std::vector<QString> characters(const QString& text);

// White space and line breaks: a character whose first unit has the Unicode White_Space
// property (the platform's white-space-and-newline set).
inline bool isWhiteSpace(QChar unit) {
    return unit.isSpace();
}
bool isWhiteSpace(QStringView character);

// A line break character: its first scalar is U+000A to U+000D, U+0085, U+2028 or U+2029.
bool isLineBreak(QChar unit);
bool isLineBreak(QStringView character);

// A blank: white space that is no line break (space separators and the tab).
bool isBlank(QChar unit);
// `text` with blanks removed at both ends.
QString blankTrimmed(QStringView text);

// The pieces of `text` between runs of white space, joined with one space.
QString collapsedWhiteSpace(const QString& text);

// Full Unicode case mappings, independent of the user's locale.
QString lowercased(const QString& text);
QString uppercased(const QString& text);

icu::UnicodeString toIcu(QStringView text);
QString fromIcu(const icu::UnicodeString& text);

} // namespace tazel::LocalText
