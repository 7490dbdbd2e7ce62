#pragma once

#include "TazelKit/Engine/Text/TextSegment.h"

#include <QString>

#include <optional>

// Chooses the stretch of text the user has just finished, ending at the caret or at the last
// sentence end before it. Pure; any thread may call it. Positions are UTF-16 units.
namespace tazel::TextSegmenter {

enum class Mode {
    completeSentences, // ends at the last sentence boundary before the caret; none without one
    includeFragment,   // ends at the caret, unfinished sentence included
};

inline constexpr qsizetype minimumLength = 5;
inline constexpr qsizetype defaultMaximumLength = 800;

// The segment between `from` (moved off a word it falls into) and the caret, or none when there
// is nothing worth checking: shorter than `minimumLength`, one word without CJK text, or (in
// `completeSentences` mode) no sentence boundary.
std::optional<TextSegment> segment(const QString& text, qsizetype caret, Mode mode, qsizetype from = 0,
                                   qsizetype maximumLength = defaultMaximumLength);

// Whether the text holds a CJK ideograph, kana or a Hangul syllable.
bool containsCJK(const QString& text);

// The last sentence boundary in [start, caret): just after a terminator and its closing marks
// when a blank or the caret follows, or the end of a line's text before a line feed.
std::optional<qsizetype> lastBoundary(const QString& text, qsizetype start, qsizetype caret);

} // namespace tazel::TextSegmenter
