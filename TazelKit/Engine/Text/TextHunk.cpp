/*
 * Compares ranges exactly but texts canonically, so a precomposed é equals e plus a combining
 * accent.
 */
#include "TazelKit/Engine/Text/TextHunk.h"

#include "TazelKit/Support/Unicode.h"

namespace tazel {

bool operator==(const TextHunk& a, const TextHunk& b) {
    return a.range == b.range && Unicode::canonicallyEqual(a.original, b.original) &&
           Unicode::canonicallyEqual(a.replacement, b.replacement);
}

} // namespace tazel
