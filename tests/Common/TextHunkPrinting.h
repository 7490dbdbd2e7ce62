#pragma once

#include "TazelKit/Engine/Text/TextHunk.h"

#include <ostream>

// Readable GoogleTest output for ranges, "(location, length)", and for hunks, "(location, length)
// 'original' -> 'replacement'".
namespace tazel {

inline void PrintTo(TextRange range, std::ostream* out) {
    *out << "(" << range.location << ", " << range.length << ")";
}

inline void PrintTo(const TextHunk& hunk, std::ostream* out) {
    *out << "(" << hunk.range.location << ", " << hunk.range.length << ") '" << hunk.original.toStdString()
         << "' -> '" << hunk.replacement.toStdString() << "'";
}

} // namespace tazel
