/*
 * Converts offsets between UTF-16 units, which QString counts in, and characters, where a
 * surrogate pair counts as one. Both directions walk the text from its start, so the cost grows
 * with the offset. In "a😀b", character 2 is unit 3, and unit 2 has no character offset because it
 * falls inside the pair.
 */
#include "Platform/Linux/CharacterOffsets.h"

namespace tazel::CharacterOffsets {

std::optional<qsizetype> utf16Offset(const QString& text, qsizetype characters) {
    if (characters < 0) {
        return std::nullopt;
    }
    qsizetype units = 0;
    for (qsizetype seen = 0; seen < characters; ++seen) {
        // Checked before each step, so the offset just past the last character is still valid and
        // one beyond it is not.
        if (units >= text.size()) {
            return std::nullopt;
        }
        // A surrogate without its partner counts as a character of one unit.
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                          text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return units;
}

std::optional<qsizetype> characterOffset(const QString& text, qsizetype units) {
    if (units < 0 || units > text.size()) {
        return std::nullopt;
    }
    if (units > 0 && units < text.size() && text.at(units).isLowSurrogate() &&
        text.at(units - 1).isHighSurrogate()) {
        return std::nullopt;
    }
    qsizetype characters = 0;
    for (qsizetype i = 0; i < units; ++i) {
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair) {
            // Skipping the second half cannot overshoot units, since an offset inside a pair was
            // refused above.
            ++i;
        }
        ++characters;
    }
    return characters;
}

std::optional<CharacterRange> characterRange(const QString& text, TextRange range) {
    if (range.location < 0 || range.length < 0) {
        return std::nullopt;
    }
    const std::optional<qsizetype> start = characterOffset(text, range.location);
    const std::optional<qsizetype> end = characterOffset(text, range.end());
    if (!start || !end) {
        return std::nullopt;
    }
    return CharacterRange{*start, *end};
}

std::optional<TextRange> utf16Range(const QString& text, qsizetype start, qsizetype end) {
    if (end < start) {
        return std::nullopt;
    }
    const std::optional<qsizetype> from = utf16Offset(text, start);
    const std::optional<qsizetype> to = utf16Offset(text, end);
    if (!from || !to) {
        return std::nullopt;
    }
    return TextRange{*from, *to - *from};
}

qsizetype characterCount(const QString& text) {
    // The end of the text is in range and never inside a pair, so there is a value to dereference,
    // 0 for empty text.
    return *characterOffset(text, text.size());
}

} // namespace tazel::CharacterOffsets
