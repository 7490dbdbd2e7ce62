/*
 * Compares two texts token by token and turns the differences into hunks: a range of the original,
 * the text there and its replacement. hunks tokenizes both texts, maps tokens to integers, matches
 * them and reports the gaps between matched pairs. safeHunks instead starts from TextLayout's
 * hunks and leaves out those that meet a link, address, mention or other protected span. apply and
 * the caret functions consume hunks whose locations refer to the original text, in ascending
 * order, and work from the last to the first where several are involved.
 */
#include "TazelKit/Engine/Text/TextDiff.h"

#include "TazelKit/Engine/Text/TextLayout.h"
#include "TazelKit/Engine/Text/TokenMatching.h"
#include "TazelKit/Support/Regex.h"
#include "TazelKit/Support/Unicode.h"

#include <QHash>

#include <algorithm>

namespace tazel::TextDiff {

namespace {

// When both lists have at most this many tokens they are matched whole; if either is longer, the
// shared ends are stripped first.
constexpr qsizetype untrimmedTokenLimit = 64;

enum class TokenClass { blank, word, other };

// Apostrophes count as word units, so "don't" is one token. Surrogates do too, and are tested
// first, so that a pair is never divided between two tokens.
TokenClass classOf(char16_t unit) {
    if (Unicode::isSurrogate(unit) || unit == u'\'' || unit == u'\u2019') {
        return TokenClass::word;
    }
    if (Unicode::isWhitespaceOrNewline(unit)) {
        return TokenClass::blank;
    }
    if (unit < 0x80) {
        const bool alphanumeric = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                                  (unit >= u'0' && unit <= u'9');
        return alphanumeric ? TokenClass::word : TokenClass::other;
    }
    return Unicode::isAlphanumeric(unit) ? TokenClass::word : TokenClass::other;
}

// Runs of word units or of blanks form one token, while any other unit stands alone: "Hi, you!!"
// gives "Hi", ",", " ", "you", "!", "!". The tokens cover the text without gaps, which lets hunks
// cut a replacement from the first token's start to the last one's end.
std::vector<TextRange> tokenize(const QString& text) {
    std::vector<TextRange> tokens;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype length = text.size();
    qsizetype position = 0;
    while (position < length) {
        const TokenClass kind = classOf(units[position]);
        qsizetype end = position + 1;
        if (kind != TokenClass::other) {
            while (end < length && classOf(units[end]) == kind) {
                ++end;
            }
        }
        tokens.push_back(TextRange{position, end - position});
        position = end;
    }
    return tokens;
}

// Gives every distinct token (up to canonical equivalence) one integer, so that matching compares
// integers instead of strings.
class TokenInterner {
public:
    // Both texts must go through the same interner, or their numbers would not be comparable. Ids
    // count up from 0 in order of first appearance, so "a b a" gives 0, 1, 0, 1, 0 with its
    // blanks. A precomposed and a decomposed "é" share one id and therefore make no hunk.
    std::vector<int> ids(const QString& text, const std::vector<TextRange>& tokens) {
        std::vector<int> result;
        result.reserve(tokens.size());
        for (const TextRange token : tokens) {
            const QString key = Unicode::canonicalForm(text.mid(token.location, token.length));
            const auto found = ids_.constFind(key);
            if (found != ids_.constEnd()) {
                result.push_back(*found);
            } else {
                const int id = static_cast<int>(ids_.size());
                ids_.insert(key, id);
                result.push_back(id);
            }
        }
        return result;
    }

private:
    QHash<QString, int> ids_;
};

// The stretch of both token lists that the matching works on, after the shared ends are stripped.
struct WorkingStretch {
    qsizetype start = 0; // same index in both lists: the shared prefix has one length
    qsizetype endA = 0;
    qsizetype endB = 0;
};

// With 100 tokens against 101, where a new token was inserted at index 40, the prefix is 40 and
// the suffix 60, which leaves an empty stretch in a and one token in b (endA 40, endB 41).
WorkingStretch workingStretch(const std::vector<int>& a, const std::vector<int>& b) {
    const auto n = static_cast<qsizetype>(a.size());
    const auto m = static_cast<qsizetype>(b.size());
    if (n <= untrimmedTokenLimit && m <= untrimmedTokenLimit) {
        return {0, n, m};
    }
    qsizetype prefix = 0;
    while (prefix < std::min(n, m) &&
           a[static_cast<std::size_t>(prefix)] == b[static_cast<std::size_t>(prefix)]) {
        ++prefix;
    }
    qsizetype endA = n;
    qsizetype endB = m;
    // If the prefix used up one list, that side of the stretch is already empty and there is
    // nothing left to match. Otherwise the loop stops at the prefix, so no token is counted in
    // both ends.
    if (prefix != n && prefix != m) {
        while (endA - 1 >= prefix && endB - 1 >= prefix &&
               a[static_cast<std::size_t>(endA - 1)] == b[static_cast<std::size_t>(endB - 1)]) {
            --endA;
            --endB;
        }
    }
    return {prefix, endA, endB};
}

} // namespace

// The e-mail alternative is tried only where a run of its local-part characters starts, or where
// the previous match ended: from anywhere else inside such a run it would scan to the run's end and
// fail just as it failed from the run's start, which made long runs ("a.a.a...", hex, base64)
// quadratic. The matches are those of the plain alternative "[\w.+-]+@[\w-]+\.[\w.-]+".
const QString& protectedPatternText() {
    // The last alternative is U+FFFC, Unicode's object replacement character, so the place of an
    // embedded object is protected too.
    static const QString text = QString::fromUtf8(
        R"(https?://\S+|www\.\S+|(?:\G|(?<![\w.+-]))[\w.+-]+@[\w-]+\.[\w.-]+|(?<!\w)[@#]\w[\w.-]*|`[^`]*`|)"
        R"(\x{FFFC})");
    return text;
}

const Regex& protectedPattern() {
    static const Regex pattern(protectedPatternText());
    return pattern;
}

// For "teh cat" against "the cat" the blanks and "cat" pair up as (1, 1) and (2, 2). The gap
// before the first pair becomes one hunk, range {0, 3} with replacement "the".
std::vector<TextHunk> hunks(const QString& original, const QString& result) {
    if (original == result) {
        return {};
    }
    const std::vector<TextRange> rangesA = tokenize(original);
    const std::vector<TextRange> rangesB = tokenize(result);
    TokenInterner interner;
    const std::vector<int> idsA = interner.ids(original, rangesA);
    const std::vector<int> idsB = interner.ids(result, rangesB);

    const WorkingStretch stretch = workingStretch(idsA, idsB);
    const auto workingA = std::span<const int>(idsA).subspan(
        static_cast<std::size_t>(stretch.start), static_cast<std::size_t>(stretch.endA - stretch.start));
    const auto workingB = std::span<const int>(idsB).subspan(
        static_cast<std::size_t>(stretch.start), static_cast<std::size_t>(stretch.endB - stretch.start));

    // Where a working index of either list lies in its text; the index past the stretch is the
    // location of the first stripped token, or the text's end.
    const auto locationA = [&](qsizetype working) {
        const qsizetype index = stretch.start + working;
        return index < static_cast<qsizetype>(rangesA.size())
                   ? rangesA[static_cast<std::size_t>(index)].location
                   : original.size();
    };
    const auto spanB = [&](qsizetype from, qsizetype to) {
        if (from == to) {
            // A pure deletion has no tokens in b, and reading the token at to - 1 would be wrong
            // for it.
            return QString();
        }
        const TextRange first = rangesB[static_cast<std::size_t>(stretch.start + from)];
        const TextRange last = rangesB[static_cast<std::size_t>(stretch.start + to - 1)];
        return result.mid(first.location, last.end() - first.location);
    };

    std::vector<TextHunk> found;
    const auto addHunk = [&](qsizetype fromA, qsizetype toA, qsizetype fromB, qsizetype toB) {
        // For a pure insertion the length stays 0 and the location is that of the token it goes in
        // front of, or the end of the text.
        TextRange range{locationA(fromA), 0};
        if (toA > fromA) {
            range.length = rangesA[static_cast<std::size_t>(stretch.start + toA - 1)].end() - range.location;
        }
        found.push_back(TextHunk{range, original.mid(range.location, range.length), spanB(fromB, toB)});
    };

    std::vector<TokenMatching::Match> pairs = TokenMatching::matches(workingA, workingB);
    // This closing pair lies one past both stretches, so the loop also reports a difference after
    // the last match.
    pairs.push_back({static_cast<std::int64_t>(workingA.size()), static_cast<std::int64_t>(workingB.size())});
    qsizetype i = 0;
    qsizetype j = 0;
    for (const TokenMatching::Match pair : pairs) {
        if (i != pair.a || j != pair.b) {
            addHunk(i, pair.a, j, pair.b);
        }
        i = pair.a + 1;
        j = pair.b + 1;
    }
    return found;
}

// With a span at 4 to 8, an insertion at 4 or 8 leaves it whole and does not touch it, while one
// at 6 does. Non-empty ranges are half-open, so an edit of 8 to 10 does not touch it either.
bool touches(TextRange range, TextRange span) {
    if (range.length == 0) {
        return span.location < range.location && range.location < span.end();
    }
    return range.location < span.end() && span.location < range.end();
}

std::vector<TextRange> protectedRanges(const QString& text) {
    std::vector<TextRange> ranges;
    for (const RegexMatch& match : protectedPattern().allMatches(text)) {
        ranges.push_back(match.range());
    }
    return ranges;
}

bool isProtected(const QString& text) {
    return protectedPattern().contains(text);
}

namespace {

// Tests both directions: an edit may neither change a protected span nor bring one in, such as a
// link the original lacks.
bool dropped(const TextHunk& hunk, const std::vector<TextRange>& protectedSpans) {
    return isProtected(hunk.replacement) ||
           std::any_of(protectedSpans.begin(), protectedSpans.end(),
                       [&](TextRange span) { return touches(hunk.range, span); });
}

} // namespace

// Searches the original again on each call; safeHunks does that search once for all its hunks.
bool isProtected(const TextHunk& hunk, const QString& original) {
    return dropped(hunk, protectedRanges(original));
}

SafeHunks safeHunks(const QString& original, const QString& result) {
    std::optional<std::vector<TextHunk>> layoutHunks = TextLayout::correctionHunks(original, result);
    if (!layoutHunks) {
        // A refused layout counts as one skipped edit, which keeps it apart from two texts without
        // differences.
        return SafeHunks{{}, 1};
    }
    const std::vector<TextRange> protectedSpans = protectedRanges(original);
    SafeHunks safe;
    for (TextHunk& hunk : *layoutHunks) {
        if (dropped(hunk, protectedSpans)) {
            ++safe.skipped;
        } else {
            safe.hunks.push_back(std::move(hunk));
        }
    }
    return safe;
}

QString apply(const std::vector<TextHunk>& hunks, const QString& text) {
    QString edited = text;
    // Going backwards keeps the earlier locations valid, since a replacement only shifts the text
    // behind it.
    for (auto hunk = hunks.rbegin(); hunk != hunks.rend(); ++hunk) {
        // Every producer locates its hunks inside the text; a foreign hunk that does not fit is
        // left out rather than cutting the text at a wrong place.
        if (hunk->range.location < 0 || hunk->range.length < 0 || hunk->range.end() > edited.size()) {
            continue;
        }
        edited.replace(hunk->range.location, hunk->range.length, hunk->replacement);
    }
    return edited;
}

// The hunk's location is relative to offset, the caret is not. With offset 100 and a hunk {4, 3}
// replaced by 5 units, a caret at 103 stays, 105 goes to 109 (the replacement's end) and 107
// shifts to 109. A caret right at an insertion moves behind the inserted text.
qsizetype caret(const TextHunk& hunk, qsizetype offset, qsizetype caret) {
    const qsizetype start = offset + hunk.range.location;
    const qsizetype end = start + hunk.range.length;
    if (caret < start) {
        return caret;
    }
    if (caret >= end) {
        return caret + hunk.replacement.size() - hunk.range.length;
    }
    return start + hunk.replacement.size();
}

qsizetype rewriteCaret(const QString& original, const QString& result, qsizetype caret) {
    if (caret < 1) {
        return 0;
    }
    if (caret >= original.size()) {
        return result.size();
    }
    const std::vector<TextHunk> edits = hunks(original, result);
    // Last hunk first, because the caret then stays at or behind the end of the earlier hunks and
    // can still be compared with their original locations. With {2, 1} growing to 3 units and {10,
    // 2} shrinking to 1, a caret at 12 becomes 11, then 13.
    for (auto hunk = edits.rbegin(); hunk != edits.rend(); ++hunk) {
        if (hunk->range.location > caret) {
            continue;
        }
        if (caret < hunk->range.end()) {
            caret = hunk->range.location + hunk->replacement.size();
        } else {
            caret += hunk->replacement.size() - hunk->range.length;
        }
    }
    return caret;
}

// The suffix is measured first and the prefix gets only what remains, so the two never overlap:
// "aa" and "aaa" give suffix 2 and prefix 0.
AffixLengths commonAffixLengths(const QString& a, const QString& b) {
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype suffix = 0;
    while (suffix < shorter && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    // Two characters can share just their low surrogate, as U+1F600 and U+1FA00 do; the suffix
    // then gives that unit back so that it does not start in the middle of a pair.
    if (suffix > 0 && suffix < a.size() && suffix < b.size() &&
        Unicode::isLowSurrogate(a[a.size() - suffix].unicode())) {
        --suffix;
    }
    qsizetype prefix = 0;
    while (prefix < shorter - suffix && a[prefix] == b[prefix]) {
        ++prefix;
    }
    // The same at the other end: U+1F600 and U+1F601 share their high surrogate, and the prefix of
    // 1 goes back to 0.
    if (prefix > 0 && Unicode::isHighSurrogate(a[prefix - 1].unicode())) {
        --prefix;
    }
    return {prefix, suffix};
}

} // namespace tazel::TextDiff
