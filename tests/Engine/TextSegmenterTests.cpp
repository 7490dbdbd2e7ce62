/*
 * Checks how TextSegmenter picks the stretch of text before a caret that is worth working on. The
 * segment call gives a range with its text and two flags, one for a possibly unfinished end and
 * one for a stretch cut to the maximum length, or no value if nothing suitable is there. The tests
 * for lastBoundary and containsCJK cover two rules that the choice of a segment also shows: where
 * a sentence or line ends, and which text needs no blanks.
 */
#include "TazelKit/Engine/Text/TextSegmenter.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tazel {

// Googletest finds this by argument-dependent lookup when a comparison fails, so it stands in the
// namespace tazel and not in the unnamed one below, where that lookup would miss it.
void PrintTo(const TextSegment& segment, std::ostream* out) {
    *out << "(" << segment.range.location << ", " << segment.range.length << ") '"
         << segment.text.toStdString() << "' unfinished=" << segment.mayBeUnfinished
         << " truncated=" << segment.truncated;
}

namespace {

using Mode = TextSegmenter::Mode;

// The caret is the end of the stretch and from its earliest start, both as offsets in text. No
// expected value means that no segment is offered.
struct SegmentCase {
    const char* name;
    QString text;
    qsizetype caret;
    Mode mode;
    qsizetype from;
    std::optional<TextSegment> expected;
};

class TextSegmenterSegment : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(TextSegmenterSegment, ChoosesTheStretchBeforeTheCaret) {
    const SegmentCase& c = GetParam();
    EXPECT_EQ(TextSegmenter::segment(c.text, c.caret, c.mode, c.from), c.expected);
}

const QString hello = QStringLiteral("Hello there. How are");
const QString quoted = QString::fromUtf8("He said \u201cStop.\u201d Then");
const QString japanese = QString::fromUtf8("\u4eca\u65e5\u306f\u826f\u3044\u5929\u6c17\u3067\u3059\u3002");

// With the caret at 20, completeSentences stops behind the full stop at 12, while includeFragment
// runs on to 20 and marks the end as unfinished. A start inside a word moves past it: 2 in "Hello
// there friend" becomes 6. Blanks before a line feed are dropped, so "first line" ends at 10. A
// caret beyond the text gives no segment and is not clamped. A single long word is refused, but
// Japanese text without blanks is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextSegmenterSegment,
    ::testing::Values(
        SegmentCase{"completeSentences", hello, 20, Mode::completeSentences, 0,
                    TextSegment{{0, 12}, "Hello there.", false, false}},
        SegmentCase{"includeFragment", hello, 20, Mode::includeFragment, 0,
                    TextSegment{{0, 20}, hello, true, false}},
        SegmentCase{"boundaryAfterClosingQuote", quoted, quoted.size(), Mode::completeSentences, 0,
                    TextSegment{{0, 15}, quoted.left(15), false, false}},
        SegmentCase{"decimalPointIsNoBoundary", "Pi is 3.14 and", 14, Mode::completeSentences, 0,
                    std::nullopt},
        SegmentCase{"lineFeedEndsTheSegment", "first line  \nsecond", 19, Mode::completeSentences, 0,
                    TextSegment{{0, 10}, "first line", true, false}},
        SegmentCase{"terminatorAtCaret", "Stop it now.)", 13, Mode::completeSentences, 0,
                    TextSegment{{0, 13}, "Stop it now.)", false, false}},
        SegmentCase{"caretZero", hello, 0, Mode::includeFragment, 0, std::nullopt},
        SegmentCase{"caretBeyondText", hello, 21, Mode::includeFragment, 0, std::nullopt},
        SegmentCase{"fromAtCaret", hello, 12, Mode::includeFragment, 12, std::nullopt},
        SegmentCase{"fromAfterCaret", hello, 12, Mode::includeFragment, 15, std::nullopt},
        SegmentCase{"fromInsideWordMovesToNextBlank", "Hello there friend", 18, Mode::includeFragment, 2,
                    TextSegment{{6, 12}, "there friend", true, false}},
        SegmentCase{"fromInsideWordRunningToCaret", "Hello", 5, Mode::includeFragment, 2, std::nullopt},
        SegmentCase{"negativeFrom", "one two three", 13, Mode::includeFragment, -4,
                    TextSegment{{0, 13}, "one two three", true, false}},
        SegmentCase{"onlyBlanksBeforeCaret", "done.    ", 9, Mode::includeFragment, 5, std::nullopt},
        SegmentCase{"tooShort", "Hi.", 3, Mode::includeFragment, 0, std::nullopt},
        SegmentCase{"singleWord", "Supercalifragilistic", 20, Mode::includeFragment, 0, std::nullopt},
        SegmentCase{"cjkWithoutBlanks", japanese, japanese.size(), Mode::completeSentences, 0,
                    TextSegment{{0, japanese.size()}, japanese, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// Whole pieces are added until the text is long enough, then it is cut to exactly length units.
// The piece must not be empty, or the loop would not end.
QString repeated(const QString& piece, qsizetype length) {
    QString text;
    while (text.size() < length) {
        text += piece;
    }
    return text.left(length);
}

TEST(TextSegmenter, LongStretchIsCutAtBoundaryThenBlankThenLimit) {
    // A sentence end at 600 in 1,000 units: cut there.
    QString sentence = repeated(QStringLiteral("word "), 599) + QStringLiteral(".");
    // The 599 units end on a whole word, so with the full stop the sentence ends at 600, and 400
    // more units make 1,000.
    const QString withBoundary = sentence + repeated(QStringLiteral(" more"), 400);
    ASSERT_EQ(withBoundary.size(), 1000);
    EXPECT_EQ(TextSegmenter::segment(withBoundary, 1000, Mode::includeFragment),
              (TextSegment{{0, 600}, sentence, false, true}));

    // No boundary, but blanks: cut at the last blank before 800.
    const QString words = repeated(QStringLiteral("word "), 1000);
    // The blanks stand at 4, 9, 14 and so on, so the last one below 800 is at 799 and the segment
    // is 799 units long.
    const qsizetype lastBlank = words.lastIndexOf(u' ', 799);
    EXPECT_EQ(TextSegmenter::segment(words, 1000, Mode::includeFragment),
              (TextSegment{{0, lastBlank}, words.left(lastBlank), true, true}));

    // Neither: cut at 800 (CJK text, which needs no blank to be a segment).
    const QString ideographs = repeated(QString::fromUtf8("\u6f22"), 1000);
    EXPECT_EQ(TextSegmenter::segment(ideographs, 1000, Mode::includeFragment),
              (TextSegment{{0, 800}, ideographs.left(800), true, true}));

    // A boundary fewer than 5 units from the start is not used for the cut.
    const QString early = QStringLiteral("Ok. ") + words;
    // The boundary behind "Ok." is at 3, too near the start, so the blank decides again. The four
    // extra units shift the blanks to 8, 13 and so on, which puts the last one at 798.
    const qsizetype blank = early.lastIndexOf(u' ', 799);
    EXPECT_EQ(TextSegmenter::segment(early, early.size(), Mode::includeFragment, 0, 800),
              (TextSegment{{0, blank}, early.left(blank), true, true}));

    // The cut counts from `from`, and a stretch of exactly the maximum is not cut.
    const std::optional<TextSegment> exact =
        TextSegmenter::segment(words, 800, Mode::includeFragment, 0, 800);
    // Reading an empty optional is undefined, so the test must stop here if there is no segment.
    ASSERT_TRUE(exact);
    EXPECT_FALSE(exact->truncated);
}

// A sentence boundary lies behind the terminator and any closing quotes or brackets, but a line
// boundary lies before the line break. So "Two!" gives 9 and "ab" before its breaks gives 2. With
// the end at 8 the exclamation mark is out of reach and the earlier 4 is found. A full stop with a
// letter right after it does not count, nor does a break with only blanks before it.
TEST(TextSegmenter, LastBoundary) {
    EXPECT_EQ(TextSegmenter::lastBoundary(QStringLiteral("e.g.x and"), 0, 9), std::nullopt);
    EXPECT_EQ(TextSegmenter::lastBoundary(QStringLiteral("One. Two! Three"), 0, 15), 9);
    EXPECT_EQ(TextSegmenter::lastBoundary(QStringLiteral("One. Two! Three"), 0, 8), 4);
    EXPECT_EQ(TextSegmenter::lastBoundary(QStringLiteral("Go.\"')"), 0, 6), 6);
    EXPECT_EQ(TextSegmenter::lastBoundary(QStringLiteral("ab\r\n\ncd"), 0, 7), 2);
    EXPECT_EQ(TextSegmenter::lastBoundary(QStringLiteral("  \nab"), 0, 5), std::nullopt);
    EXPECT_EQ(TextSegmenter::lastBoundary(QString::fromUtf8("\u5b8c\u3002 \u6b21"), 0, 4), 2);
}

TEST(TextSegmenter, ContainsCJK) {
    EXPECT_TRUE(TextSegmenter::containsCJK(QString::fromUtf8("abc \u6f22")));
    EXPECT_TRUE(TextSegmenter::containsCJK(QString::fromUtf8("\u3072\u3089\u30ab\u30ca")));
    EXPECT_TRUE(TextSegmenter::containsCJK(QString::fromUtf8("\ud55c\uad6d\uc5b4")));
    EXPECT_TRUE(TextSegmenter::containsCJK(QString::fromUtf8("\u3400")));
    // U+20000 is an ideograph outside the basic plane and U+3002 is punctuation; neither makes a
    // text count as CJK, while U+3400 above does.
    EXPECT_FALSE(TextSegmenter::containsCJK(QString::fromUtf8("Stra\u00dfe \U00020000 \u3002")));
}

} // namespace
} // namespace tazel
