#pragma once

#include "TazelKit/Engine/TextHunk.h"

#include <ostream>

// Readable GoogleTest output for hunks: "(location, length) 'original' -> 'replacement'".
namespace tazel {

inline void PrintTo(const TextHunk& hunk, std::ostream* out) {
    *out << "(" << hunk.range.location << ", " << hunk.range.length << ") '" << hunk.original.toStdString()
         << "' -> '" << hunk.replacement.toStdString() << "'";
}

} // namespace tazel
