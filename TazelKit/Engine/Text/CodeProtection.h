#pragma once

#include "Platform/TextRange.h"

#include <QString>

#include <vector>

namespace tazel {
class Regex;
}

// Finds the code-like spans of a text (identifiers, numbers, quoted strings, options, source and
// shell lines, fenced blocks, and every span the word diff protects) so that corrections leave
// them as they are. Pure; any thread may call it. Ranges are UTF-16.
namespace tazel::CodeProtection {

// Quoted strings, numbers with what sticks to them, snake and camel case, dotted names, constants,
// "field name" phrases and command-line options.
const Regex& literals();
// The word diff's protected spans and the literals, as one expression.
const Regex& protectedExpression();
// A line that looks like source code or a shell command.
const Regex& sourceLine();

// The protected ranges: expression matches in text order, then whole source lines and fenced
// blocks. Not sorted as a whole; ranges may overlap.
std::vector<TextRange> protectedRanges(const QString& text);

// Whether an edit of `range` leaves every protected span of `text` whole or untouched.
bool isBoundarySafe(TextRange range, const QString& text);

// Whether some letter of the text lies outside the protected ranges.
bool hasProse(const QString& text);
bool hasProse(const QString& text, const std::vector<TextRange>& ranges);

// `original` with only those edits of `corrected` that touch no protected span; `original` itself
// when the layout changed or no edit is safe.
QString preservingCode(const QString& corrected, const QString& original);
QString preservingCode(const QString& corrected, const QString& original,
                       const std::vector<TextRange>& ranges);

} // namespace tazel::CodeProtection
