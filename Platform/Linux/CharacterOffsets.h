#pragma once

#include "Platform/TextRange.h"

#include <QString>

#include <optional>

namespace tazel::CharacterOffsets {

// AT-SPI counts text in characters (Unicode code points); the Accessibility interface counts
// UTF-16 units. These convert between the two over the text both sides refer to.

// The UTF-16 offset of the character offset `characters`; nothing past the end or below zero.
std::optional<qsizetype> utf16Offset(const QString& text, qsizetype characters);

// The character offset of the UTF-16 offset `units`; nothing past the end, below zero, or between
// the two halves of a surrogate pair (such an offset names no character boundary).
std::optional<qsizetype> characterOffset(const QString& text, qsizetype units);

// A character range [start, end) of a UTF-16 range; nothing when either end is refused above.
struct CharacterRange {
    qsizetype start = 0;
    qsizetype end = 0;
    friend bool operator==(CharacterRange, CharacterRange) = default;
};
std::optional<CharacterRange> characterRange(const QString& text, TextRange range);

// The UTF-16 range of a character range; nothing when it does not lie inside the text.
std::optional<TextRange> utf16Range(const QString& text, qsizetype start, qsizetype end);

// The number of characters of the text.
qsizetype characterCount(const QString& text);

} // namespace tazel::CharacterOffsets
