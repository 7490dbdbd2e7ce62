#pragma once

#include "TazelKit/Engine/Text/TextHunk.h"

#include <QString>

#include <optional>
#include <vector>

namespace tazel {
class Regex;
}

// The guard that keeps a correction from changing how a text is laid out: its lines and their
// terminators, indentation, trailing blanks and the runs of blanks that align columns (any
// horizontal space other than exactly one U+0020). Pure; any thread may call it.
namespace tazel::TextLayout {

// "\r\n" or one of LF, CR, VT, FF, U+0085, U+2028, U+2029.
const Regex& lineEnding();
// One or more whitespace characters that do not end a line.
const Regex& horizontalSpace();

// Word hunks located in `original` that leave its layout alone, or none when `result` changed the
// layout (a caller then makes no edit from that result).
std::optional<std::vector<TextHunk>> correctionHunks(const QString& original, const QString& result);

// Whether `correctionHunks` gives a list.
bool isPreserved(const QString& original, const QString& result);

} // namespace tazel::TextLayout
