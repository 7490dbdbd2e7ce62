/*
 * Checks how TextDiff turns two texts into hunks, each a range in the original with the words
 * found there and their replacement, and what it builds on those hunks. Tables of literal cases
 * drive hunks, safeHunks, rewriteCaret and commonAffixLengths, while the longer tests build their
 * texts in loops to reach the other matching paths. Where found hunks are applied to the original,
 * the result text must come back. Offsets and lengths count the UTF-16 units of a QString, so one
 * emoji takes two.
 */
#include "TazelKit/Engine/Text/TextDiff.h"

#include "TazelKit/Support/Regex.h"

#include "ProtectedSpanCorpus.h"
#include "tests/Common/TextHunkPrinting.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

namespace tazel {
namespace {

// The expected ranges refer to the original text, not to the text left by earlier hunks. The name
// becomes part of the test's name, so it must be unique in its table and hold only letters, digits
// and underscores.
struct HunksCase {
    const char* name;
    QString original;
    QString result;
    std::vector<TextHunk> expected;
};

class TextDiffHunks : public ::testing::TestWithParam<HunksCase> {};

// The rebuilt text is compared in composed form because texts that differ only in normalisation
// give no hunks. In normalisationOnly, apply returns the original with its composed letters while
// the result spells them with combining accents, so a plain comparison would fail.
TEST_P(TextDiffHunks, MakesWordHunksThatRebuildTheResult) {
    const HunksCase& c = GetParam();
    const std::vector<TextHunk> found = TextDiff::hunks(c.original, c.result);
    EXPECT_EQ(found, c.expected);
    EXPECT_EQ(TextDiff::apply(found, c.original).normalized(QString::NormalizationForm_C),
              c.result.normalized(QString::NormalizationForm_C));
}

// A run of blanks is shared only if it is the same on both sides. In "teh cta" the single blank at
// 3 stays, which gives hunks at 0 and 4. In "a bb  cc d" two blanks become one, so nothing between
// bb and cc is shared and one hunk covers 2..<8. An apostrophe stays inside its word, whereas
// e-mail splits at the hyphen; its pieces match nothing in email, so they too form one hunk.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextDiffHunks,
    ::testing::Values(
        HunksCase{"equal", "same text", "same text", {}},
        HunksCase{"normalisationOnly",
                  QString::fromUtf8("caf\u00e9 cr\u00e8me"),
                  QString::fromUtf8("cafe\u0301 cre\u0300me"),
                  {}},
        HunksCase{"oneWord", "teh cat", "the cat", {{{0, 3}, "teh", "the"}}},
        HunksCase{"twoWordsSplitBySharedBlank",
                  "teh cta",
                  "the cat",
                  {{{0, 3}, "teh", "the"}, {{4, 3}, "cta", "cat"}}},
        HunksCase{"insertionIntoEmpty", "", "x", {{{0, 0}, "", "x"}}},
        HunksCase{"deletionAtEnd", "a b", "a", {{{1, 2}, " b", ""}}},
        HunksCase{"apostropheJoinsWord", "dont go", "don't go", {{{0, 4}, "dont", "don't"}}},
        HunksCase{"hyphenSplitsTokens", "e-mail me", "email me", {{{0, 6}, "e-mail", "email"}}},
        HunksCase{"wordsAndChangedBlanksBetweenThemFormOneHunk",
                  "a bb  cc d",
                  "a xx yy d",
                  {{{2, 6}, "bb  cc", "xx yy"}}},
        HunksCase{"emojiJoinsTheWordBesideIt",
                  QString::fromUtf8("ok \U0001F600x"),
                  QString::fromUtf8("ok \U0001F600y"),
                  {{{3, 3}, QString::fromUtf8("\U0001F600x"), QString::fromUtf8("\U0001F600y")}}},
        // Skipping a result token and skipping an original token keep the same common length:
        // the result token goes first, so the shared word is kept and the rest moves around it.
        HunksCase{"tieSkipsResultTokenFirst", "x y", "y x", {{{0, 0}, "", "y "}, {{1, 2}, " y", ""}}},
        HunksCase{"insertionBeforeLastToken", "a c", "a b c", {{{2, 0}, "", "b "}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The hunk must carry the word's offset in the whole text, not its offset in whatever part remains
// once the common ends are stripped.
TEST(TextDiff, LongTextWithOneChangedWordGivesThatWordOnly) {
    QString before;
    for (int i = 0; i < 200; ++i) {
        before += QStringLiteral("word%1 ").arg(i);
    }
    QString after = before;
    const qsizetype at = before.indexOf(QStringLiteral("word117 "));
    // Seven units are replaced, the word without its blank, so the expected length is 7 and the
    // blank stays shared.
    after.replace(at, 7, QStringLiteral("wrod117"));
    const std::vector<TextHunk> found = TextDiff::hunks(before, after);
    // A wrong count ends the test here, so the indexing below cannot read past the vector.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (TextHunk{{at, 7}, "word117", "wrod117"}));
    // A change at the very start and at the very end of a long text.
    const std::vector<TextHunk> ends = TextDiff::hunks(QStringLiteral("X ") + before + QStringLiteral("Y"),
                                                       QStringLiteral("Z ") + before + QStringLiteral("W"));
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], (TextHunk{{0, 1}, "X", "Z"}));
    // The text in before ends in a blank, so the final Y is a token of its own. It starts after
    // the two units of "X " and the whole of before.
    EXPECT_EQ(ends[1].range.location, before.size() + 2);
}

// One text is the beginning of the other, so past the common part one side has nothing left. The
// insertion is then an empty range at base.size(), where the original has no token, and the
// deletion covers the 10 units of "tail words".
TEST(TextDiff, LongTextsOfPureInsertionOrDeletionMarkTheStrippedEnd) {
    QString base;
    for (int i = 0; i < 100; ++i) {
        base += QStringLiteral("w%1 ").arg(i);
    }
    const QString extended = base + QStringLiteral("tail words");
    const std::vector<TextHunk> added = TextDiff::hunks(base, extended);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], (TextHunk{{base.size(), 0}, "", "tail words"}));
    const std::vector<TextHunk> removed = TextDiff::hunks(extended, base);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], (TextHunk{{base.size(), 10}, "tail words", ""}));
    // A word inserted in the middle is located before the first stripped token.
    QString middle = base;
    // Either blank beside the new word could count as the shared one: the hunk might be "new "
    // before w50 or " new" after w49. The expected empty range at the start of w50 settles on the
    // first.
    middle.insert(base.indexOf(QStringLiteral("w50 ")), QStringLiteral("new "));
    const std::vector<TextHunk> inserted = TextDiff::hunks(base, middle);
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0].range, (TextRange{base.indexOf(QStringLiteral("w50 ")), 0}));
    EXPECT_EQ(TextDiff::apply(inserted, base), middle);
}

// 1,100 distinct words (2,199 tokens) with every 16th word replaced, the first and last included
// so that no common end is stripped: 64 replacements are 128 edits (the greedy path), 65 are
// 130 (the linear-space path). Both give one hunk per replaced word.
TEST(TextDiff, LongTextsOnTheGreedyAndLinearPaths) {
    QStringList words;
    for (int i = 0; i < 1100; ++i) {
        words << QStringLiteral("w%1").arg(i);
    }
    const QString original = words.join(u' ');
    for (const int replaced : {64, 65}) {
        QStringList changed = words;
        std::vector<int> at;
        for (int k = 0; k < replaced; ++k) {
            // The last position is 1099 instead of the next multiple of 16. For 64 replacements
            // the list is 0, 16 and so on to 992, then 1099; for 65 it goes to 1008 before 1099.
            // It ascends, so entry k belongs to hunk k.
            at.push_back(k == replaced - 1 ? 1099 : k * 16);
        }
        for (const int i : at) {
            // Words starting with x do not occur in the original, so a replacement cannot match
            // some other word, and the unchanged words between them keep the hunks apart.
            changed[i] = QStringLiteral("x%1").arg(i);
        }
        const QString result = changed.join(u' ');
        const std::vector<TextHunk> found = TextDiff::hunks(original, result);
        SCOPED_TRACE(replaced);
        ASSERT_EQ(found.size(), static_cast<std::size_t>(replaced));
        for (std::size_t k = 0; k < found.size(); ++k) {
            EXPECT_EQ(found[k].original, words[at[k]]);
            EXPECT_EQ(found[k].replacement, QStringLiteral("x%1").arg(at[k]));
        }
        EXPECT_EQ(TextDiff::apply(found, original), result);
    }
}

// Texts built from a small vocabulary with edits at random places: every matching path must give
// hunks that rebuild the result, in ascending order, separated by shared text.
TEST(TextDiff, ApplyingHunksReproducesTheResultOnEveryPath) {
    // The seed is fixed, and the standard fixes the numbers mt19937 gives, so a failing round
    // comes back on each run. Taking the remainder avoids the standard distributions, whose output
    // differs between libraries.
    std::mt19937 random(20261217);
    // With only 14 entries the same tokens recur all through a long text, so many alignments
    // compete. The line feed and the double blank also form longer runs with the blanks added by
    // join.
    const QStringList vocabulary = {
        "the",    "cat", "sat", "on", "mat", "a", "dog", ",", ".", "don't", QString::fromUtf8("caf\u00e9"),
        "e-mail", "\n",  "  "};
    const auto word = [&] { return vocabulary[static_cast<int>(random() % vocabulary.size())]; };
    // token counts x edit rates: small (table), long with few edits (greedy), long with many (linear)
    const std::vector<std::pair<int, int>> shapes = {{10, 30}, {60, 20}, {800, 1}, {1500, 3}, {1500, 25}};
    for (const auto& [words, percent] : shapes) {
        for (int round = 0; round < 4; ++round) {
            QStringList before;
            for (int i = 0; i < words; ++i) {
                before << word();
            }
            QStringList after;
            for (const QString& w : before) {
                // One roll picks the edit, with integer division setting the bounds. At 20
                // percent, 0 to 5 deletes, 6 to 12 replaces and 13 to 19 inserts. At 3 percent
                // each edit has one value. At 1 percent both thirds round down to 0, so that shape
                // has insertions only.
                const int roll = static_cast<int>(random() % 100);
                if (roll < percent / 3) {
                    continue; // deleted
                }
                if (roll < 2 * percent / 3) {
                    // The drawn word may equal the one it replaces, which is why no number of
                    // hunks is expected here.
                    after << word(); // replaced
                    continue;
                }
                after << w;
                if (roll < percent) {
                    after << word(); // inserted
                }
            }
            const QString original = before.join(u' ');
            const QString result = after.join(u' ');
            const std::vector<TextHunk> found = TextDiff::hunks(original, result);
            SCOPED_TRACE(testing::Message() << words << " words, " << percent << "% edits, round " << round);
            // No normalisation is needed, since both texts draw on the same composed spelling.
            EXPECT_EQ(TextDiff::apply(found, original), result);
            for (std::size_t i = 1; i < found.size(); ++i) {
                // The comparison is strict: two hunks that touch have no shared text between them
                // and should have been one.
                EXPECT_LT(found[i - 1].range.end(), found[i].range.location);
            }
        }
    }
}

// The field kept lists the hunks that may be applied, and skipped counts what was held back. An
// empty list with a count of 0 means there was nothing to change.
struct SafeCase {
    const char* name;
    QString original;
    QString result;
    std::vector<TextHunk> kept;
    int skipped;
};

class TextDiffSafeHunks : public ::testing::TestWithParam<SafeCase> {};

// Each kept hunk is also put to isProtected with the original, so the filter and the single-hunk
// check have to agree.
TEST_P(TextDiffSafeHunks, KeepsProtectedSpansAndLayout) {
    const SafeCase& c = GetParam();
    const TextDiff::SafeHunks safe = TextDiff::safeHunks(c.original, c.result);
    EXPECT_EQ(safe.hunks, c.kept);
    EXPECT_EQ(safe.skipped, c.skipped);
    for (const TextHunk& hunk : c.kept) {
        EXPECT_FALSE(TextDiff::isProtected(hunk, c.original));
    }
}

// In insideWebAddress the address covers 4..<27, so the first teh is kept while the changes to
// exmaple and the second teh are skipped. An insertion at either edge of a span is allowed: with
// the address at 4..<16, the full stop goes in at 16. The replacement counts too, as
// replacementBringsAddress has nothing protected in its original. In significantSpaceChanged the
// plain fix of teh is dropped along with the blank, and both together count as 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextDiffSafeHunks,
    ::testing::Values(
        SafeCase{"equal", "see you", "see you", {}, 0},
        SafeCase{"normalisationOnly", QString::fromUtf8("caf\u00e9"), QString::fromUtf8("cafe\u0301"), {}, 0},
        SafeCase{"plainWord", "teh cat", "the cat", {{{0, 3}, "teh", "the"}}, 0},
        SafeCase{"insideWebAddress",
                 "teh https://exmaple.com/teh now",
                 "the https://example.com/the now",
                 {{{0, 3}, "teh", "the"}},
                 2},
        SafeCase{"insideWwwName", "go to www.exmaple.org", "go to www.example.org", {}, 1},
        SafeCase{"insideEmail", "mail jon@exmaple.com", "mail jon@example.com", {}, 1},
        SafeCase{"insideMention", "ask @teh now", "ask @the now", {}, 1},
        SafeCase{"insideTag", "see #teh", "see #the", {}, 1},
        SafeCase{"insideBackticks", "run `teh cmd` ok", "run `the cmd` ok", {}, 1},
        SafeCase{"attachmentCharacter", QString::fromUtf8("a\uFFFCb"), "ab", {}, 1},
        SafeCase{"besideAttachmentCharacter",
                 QString::fromUtf8("a\uFFFCb"),
                 QString::fromUtf8("a\uFFFCc"),
                 {{{2, 1}, "b", "c"}},
                 0},
        SafeCase{"insertionAtEdgesOfAddress",
                 "see https://a.io",
                 "see: https://a.io.",
                 {{{3, 0}, "", ":"}, {{16, 0}, "", "."}},
                 0},
        SafeCase{"insertionInsideAddress", "see https://a.io/x", "see https://a.io/ x", {}, 1},
        SafeCase{"insertionBeforeMention", "hi @sam", "hi, @sam", {{{2, 0}, "", ","}}, 0},
        SafeCase{"replacementBringsAddress", "visit site now", "visit https://x.com now", {}, 1},
        SafeCase{"lineCountDiffers", "one\ntwo", "one two", {}, 1},
        SafeCase{"significantSpaceChanged", "a  b teh", "a b the", {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The spans must come in text order whatever their kind, because the list is compared entry by
// entry. The attachment character is a span of one unit.
TEST(TextDiff, ProtectedRangesFindEveryKindInOrder) {
    const QString text = QStringLiteral("x https://a.b/c www.d.e f@g.hi @jo #tag `c d` ") + QChar(0xFFFC);
    const std::vector<TextRange> ranges = TextDiff::protectedRanges(text);
    QStringList found;
    for (const TextRange range : ranges) {
        found << text.mid(range.location, range.length);
    }
    EXPECT_EQ(found, (QStringList{"https://a.b/c", "www.d.e", "f@g.hi", "@jo", "#tag", "`c d`",
                                  QString(QChar(0xFFFC))}));
    // This overload takes one text and looks for a span anywhere in it. In the second text a@b
    // lacks a dotted ending, and both signs follow a letter, so neither an address, a mention nor
    // a tag is found.
    EXPECT_TRUE(TextDiff::isProtected(QStringLiteral("mail a@b.co")));
    EXPECT_FALSE(TextDiff::isProtected(QStringLiteral("a@b and x#y")));
}

// The plain expression serves as the reference: a change to the real pattern made for speed must
// still give the same ranges on each corpus text.
TEST(TextDiff, ProtectedSpansAreThoseOfThePlainExpression) {
    const Regex plain(test::plainProtectedPattern());
    for (const QString& text : test::protectedSpanCorpus()) {
        EXPECT_EQ(TextDiff::protectedRanges(text), test::matchedRanges(plain, text)) << text.toStdString();
    }
}

// ICU's time limit counts the engine's steps, not time: the same on every machine. A long run of
// word characters must take a number of steps in proportion to its length, not its square.
TEST(TextDiff, ProtectedSpansOfLongRunsTakeLinearWork) {
    // For a run of 16,000 units the limit leaves about 31 steps a unit. Rescanning the rest of the
    // run from each start would take about 128 million steps.
    constexpr int stepLimit = 50; // about half a million steps
    const Regex bounded(TextDiff::protectedPatternText(), Regex::None, stepLimit);
    // Each run is 16,000 units long and has no @, so an attempt to read it as an e-mail address
    // fails only after reading ahead. The short address behind it shows whether the search got
    // past the run.
    for (const QString& run :
         {QString(16000, u'a'), QStringLiteral("a.").repeated(8000),
          QStringLiteral("0f3a9c+/").repeated(2000), QStringLiteral("a-").repeated(8000)}) {
        const QString text = run + QStringLiteral(" x@y.co");
        const std::vector<TextRange> ranges = test::matchedRanges(bounded, text);
        ASSERT_FALSE(ranges.empty()) << run.left(8).toStdString();
        // Only the last range is checked, since the run itself may give matches of its own. The
        // address is the final 6 units.
        EXPECT_EQ(ranges.back(), (TextRange{text.size() - 6, 6})) << run.left(8).toStdString();
    }
}

struct CaretCase {
    const char* name;
    QString original;
    QString result;
    qsizetype caret;
    qsizetype expected;
};

class TextDiffCaret : public ::testing::TestWithParam<CaretCase> {};

// The caret is an offset in the original and the expected value an offset in the result, so edits
// before the caret shift it by their change in length.
TEST_P(TextDiffCaret, FollowsTheEdit) {
    const CaretCase& c = GetParam();
    EXPECT_EQ(TextDiff::rewriteCaret(c.original, c.result, c.caret), c.expected);
}

// In "a teh cat" the word covers 2..<5 and grows by one unit. A caret at 2 or 3 goes to the end of
// the new word, 6; one at 6 moves to 7; one at 1 stays. Zero is an exception: it stays 0 although
// a replaced word starts there. Carets outside the text are clamped, -3 to 0 and 40 to the
// result's length, 11.
INSTANTIATE_TEST_SUITE_P(Cases, TextDiffCaret,
                         ::testing::Values(CaretCase{"zero", "teh cat", "the cat", 0, 0},
                                           CaretCase{"negative", "teh cat", "the cat", -3, 0},
                                           CaretCase{"atEnd", "teh cat", "the big cat", 7, 11},
                                           CaretCase{"beyondEnd", "teh cat", "the big cat", 40, 11},
                                           CaretCase{"atStartOfReplacedWord", "a teh cat", "a thee cat", 2,
                                                     6},
                                           CaretCase{"insideReplacedWord", "a teh cat", "a thee cat", 3, 6},
                                           CaretCase{"afterReplacedWord", "a teh cat", "a thee cat", 6, 7},
                                           CaretCase{"beforeEveryEdit", "a teh cat", "a thee cat", 1, 1},
                                           CaretCase{"afterTwoEdits", "teh cta now", "the cat now", 8, 8},
                                           CaretCase{"noChange", "same", "same", 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextDiff, CaretAfterOneHunkAtAnOffset) {
    const TextHunk hunk{{2, 3}, "teh", "thee"};
    // The hunk's text starts at 10, so it covers 12..<15.
    EXPECT_EQ(TextDiff::caret(hunk, 10, 11), 11);
    // From 12 to 15, both included, the caret lands behind the replacement: 12 + 4 = 16.
    EXPECT_EQ(TextDiff::caret(hunk, 10, 12), 16);
    EXPECT_EQ(TextDiff::caret(hunk, 10, 14), 16);
    EXPECT_EQ(TextDiff::caret(hunk, 10, 15), 16);
    // Past the hunk only the growth counts: 20 + 4 - 3 = 21.
    EXPECT_EQ(TextDiff::caret(hunk, 10, 20), 21);
}

struct AffixCase {
    const char* name;
    QString a;
    QString b;
    TextDiff::AffixLengths expected;
};

class TextDiffAffix : public ::testing::TestWithParam<AffixCase> {};

// A cut between the two halves of a surrogate pair would leave invalid text on both sides, so a
// half that happens to match must not be counted.
TEST_P(TextDiffAffix, NeverCutsASurrogatePair) {
    const AffixCase& c = GetParam();
    const TextDiff::AffixLengths found = TextDiff::commonAffixLengths(c.a, c.b);
    EXPECT_EQ(found.prefix, c.expected.prefix);
    EXPECT_EQ(found.suffix, c.expected.suffix);
}

// The suffix takes its share first and the prefix gets what remains, so the two never overlap in
// the shorter text: "aa" against "aaa" gives 0 and 2, not 2 and 2. U+1F600 and U+1F601 share their
// high half, so a count by units would give a prefix of 2 where 1 is expected. U+10400 and U+1F400
// share the low half, which must not become a suffix of 1.
INSTANTIATE_TEST_SUITE_P(Cases, TextDiffAffix,
                         ::testing::Values(AffixCase{"shorterInsideLonger", "aa", "aaa", {0, 2}},
                                           AffixCase{"lastDiffers", "abc", "abd", {2, 0}},
                                           AffixCase{"equal", "abc", "abc", {0, 3}},
                                           AffixCase{"empty", "", "abc", {0, 0}},
                                           AffixCase{"lowHalfDiffersAtEnd",
                                                     QString::fromUtf8("x\U0001F600"),
                                                     QString::fromUtf8("x\U0001F601"),
                                                     {1, 0}},
                                           AffixCase{"lowHalfDiffersInMiddle",
                                                     QString::fromUtf8("\U0001F600a"),
                                                     QString::fromUtf8("\U0001F601a"),
                                                     {0, 1}},
                                           AffixCase{"highHalfDiffers",
                                                     QString::fromUtf8("x\U00010400"),
                                                     QString::fromUtf8("x\U0001F400"),
                                                     {1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// All ranges refer to the untouched text, so working backwards keeps the earlier offsets valid.
// Two edits start at 4: cta becomes cat first, then "big " goes in before it, and teh is replaced
// last. In the other order the insertion would push cta away from its range.
TEST(TextDiff, ApplyEditsFromLastToFirst) {
    const std::vector<TextHunk> edits = {
        {{0, 3}, "teh", "the"}, {{4, 0}, "", "big "}, {{4, 3}, "cta", "cat"}};
    EXPECT_EQ(TextDiff::apply(edits, QStringLiteral("teh cta")), QStringLiteral("the big cat"));
    EXPECT_EQ(TextDiff::apply({}, QStringLiteral("same")), QStringLiteral("same"));
}

// QString's own comparison goes by code units and would tell these two apart. Tests that compare
// hunks with EXPECT_EQ therefore accept either spelling of an accent.
TEST(TextHunk, EqualityUsesCanonicalEquivalence) {
    const TextHunk composed{{0, 4}, QString::fromUtf8("caf\u00e9"), "x"};
    const TextHunk decomposed{{0, 4}, QString::fromUtf8("cafe\u0301"), "x"};
    EXPECT_EQ(composed, decomposed);
    // The equivalence covers the text only: the range must match exactly, and a missing accent is
    // a real difference.
    EXPECT_NE(composed, (TextHunk{{0, 5}, QString::fromUtf8("caf\u00e9"), "x"}));
    EXPECT_NE(composed, (TextHunk{{0, 4}, "cafe", "x"}));
}

} // namespace
} // namespace tazel
