#pragma once

#include "Platform/TextRange.h"
#include "TazelKit/Engine/Text/TextHunk.h"

#include <QString>

#include <vector>

namespace tazel {
class Regex;
}

// Word-level edits between a text and its corrected form, located in the original text, and the
// subset of them that is safe to write into another application's field. Pure functions: any
// thread may call them. All positions and lengths are UTF-16 code units.
//
// Words are tokens: a run of blanks, a run of letters/marks/digits/apostrophes/surrogates, or any
// other single unit; tokens compare under Unicode canonical equivalence. Two hunks made by `hunks`
// are always separated by at least one token that both texts share.
namespace tazel::TextDiff {

struct SafeHunks {
    std::vector<TextHunk> hunks;
    // How many hunks were dropped; 1 with no hunks when the layout changed.
    int skipped = 0;
};

struct AffixLengths {
    qsizetype prefix = 0;
    qsizetype suffix = 0;
    friend bool operator==(AffixLengths, AffixLengths) = default;
};

// Spans no correction may touch: web addresses, www names, e-mail addresses, @mentions and #tags,
// backtick spans and the attachment character U+FFFC.
const QString& protectedPatternText();
const Regex& protectedPattern();

// Word hunks that turn `original` into `result`, ascending, never overlapping.
std::vector<TextHunk> hunks(const QString& original, const QString& result);

// The layout-preserving hunks minus those that touch a protected span of the original or bring
// one in with their replacement.
SafeHunks safeHunks(const QString& original, const QString& result);

// The text with every hunk applied; the hunks are ascending, without overlaps, located in `text`.
QString apply(const std::vector<TextHunk>& hunks, const QString& text);

// Where a caret in `original` lands in `result`.
qsizetype rewriteCaret(const QString& original, const QString& result, qsizetype caret);
// Where `caret` lands after `hunk` is applied, the hunk's text starting at `offset`.
qsizetype caret(const TextHunk& hunk, qsizetype offset, qsizetype caret);

// Lengths of the shared start and end of two texts, never cutting a surrogate pair and together
// never longer than the shorter text.
AffixLengths commonAffixLengths(const QString& a, const QString& b);

std::vector<TextRange> protectedRanges(const QString& text);
bool isProtected(const QString& text);
// Whether `safeHunks` drops this hunk of `original`.
bool isProtected(const TextHunk& hunk, const QString& original);

// Whether an edit of `range` touches `span`: an insertion only strictly inside it, any other edit
// when the two share a unit. Shared by the guards that keep edits off protected spans.
bool touches(TextRange range, TextRange span);

} // namespace tazel::TextDiff
