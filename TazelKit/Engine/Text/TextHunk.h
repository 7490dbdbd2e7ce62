#pragma once

#include "Platform/TextRange.h"

#include <QString>

namespace tazel {

// One replacement located in the text before the edit: `range` of that text (UTF-16 units; a
// length of 0 is a pure insertion) held `original` and takes `replacement` instead.
struct TextHunk {
    TextRange range;
    QString original;
    QString replacement;

    // Ranges equal and both texts equal under Unicode canonical equivalence.
    friend bool operator==(const TextHunk& a, const TextHunk& b);
};

} // namespace tazel
