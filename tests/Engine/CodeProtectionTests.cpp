/*
 * Checks which parts of a text CodeProtection treats as code and how it shields them from edits.
 * The range tests pass a small text to protectedRanges and look for an exact start and length in
 * the result, so the offsets in a table must be recounted whenever its text changes. Others
 * compare the combined expression with a plainer one and bound its work on long input. The rest
 * cover the callers' side: isBoundarySafe for a selection, hasProse for what is left to correct,
 * and preservingCode for merging a corrected text with its original. No state passes between the
 * tests.
 */
#include "TazelKit/Engine/Text/CodeProtection.h"
#include "TazelKit/Support/Regex.h"

#include "ProtectedSpanCorpus.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tazel {
namespace {

// Start and length must both be equal; a wider range that merely contains the wanted one does not
// count. The negative checks are narrow for the same reason: they rule out one particular range,
// not protection of a part of it.
bool hasRange(const std::vector<TextRange>& ranges, TextRange wanted) {
    return std::find(ranges.begin(), ranges.end(), wanted) != ranges.end();
}

class CodeProtectionSpan : public ::testing::TestWithParam<const char*> {};

// Each span, set inside a line of prose that no line rule takes, is one protected range.
TEST_P(CodeProtectionSpan, IsProtectedInsideProse) {
    const QString span = QString::fromUtf8(GetParam());
    // The lead-in "see " is four units long, hence the start of 4 below. For user_id the wanted
    // range is {4, 7}, while a line rule taking everything would give {0, 15}.
    const QString text = QStringLiteral("see ") + span + QStringLiteral(" now");
    const std::vector<TextRange> ranges = CodeProtection::protectedRanges(text);
    EXPECT_TRUE(hasRange(ranges, TextRange{4, span.size()})) << text.toStdString();
    EXPECT_FALSE(hasRange(ranges, TextRange{0, text.size()})) << "the whole line is not source";
}

// Without a name generator the tests are numbered by position, so a value inserted in the middle
// renumbers those after it. Two of the spans, the quoted text and "field userName", contain a
// blank that the range has to run across.
INSTANTIATE_TEST_SUITE_P(Spans, CodeProtectionSpan,
                         ::testing::Values("user_id", "camelCase", "config.json", "os.path.join", "API",
                                           "42px", "3.5%", "12/05/2024", "--force", "\"quoted text\"",
                                           "field userName", "https://example.com/a?b", "@name", "#tag",
                                           "`let x`", "v1.2.3"));

TEST(CodeProtection, PlainProseIsNotProtected) {
    for (const char* prose : {"Hello there I am here", "plain lower case words", "If you can, call me"}) {
        EXPECT_TRUE(CodeProtection::protectedRanges(QString::fromUtf8(prose)).empty()) << prose;
    }
}

TEST(CodeProtection, HyphensAndApostrophesTakeWhatTheExpressionsSay) {
    // The match starts at the hyphen, index 4, and takes the four letters after it; the "e" in
    // front is not part of this range.
    const QString hyphen = QStringLiteral("my e-mail box");
    EXPECT_TRUE(hasRange(CodeProtection::protectedRanges(hyphen), TextRange{4, 5})); // "-mail"
    // The apostrophe of "don't" at index 3 pairs with the opening quote of 'no' at index 10, which
    // gives 8 units. An apostrophe inside a word can therefore start a quoted span.
    const QString quotes = QStringLiteral("don't say 'no' here");
    EXPECT_TRUE(hasRange(CodeProtection::protectedRanges(quotes), TextRange{3, 8})); // "'t say '"
}

struct LineCase {
    const char* line;
    // False only means that no range equals the whole line; parts of the line may still be
    // protected.
    bool protectedWhole;
};

class CodeProtectionLine : public ::testing::TestWithParam<LineCase> {};

// The line sits between two prose lines, so its range starts at 6 ("prose\n").
TEST_P(CodeProtectionLine, SourceLinesAreProtectedWhole) {
    const QString line = QString::fromUtf8(GetParam().line);
    // Prose on both sides shows that a line rule stops at the line's own ends. For "call it;" the
    // wanted range is {6, 8}, which leaves out the line feed at 14, and the first line {0, 5} has
    // to stay open.
    const QString text = QStringLiteral("prose\n") + line + QStringLiteral("\nprose");
    const std::vector<TextRange> ranges = CodeProtection::protectedRanges(text);
    EXPECT_EQ(hasRange(ranges, TextRange{6, line.size()}), GetParam().protectedWhole) << text.toStdString();
    EXPECT_FALSE(hasRange(ranges, TextRange{0, 5}));
}

// The false rows differ from true ones in one detail: "If" against "if", three blanks against
// four, and "gitter" and "letters" against the whole words git and let.
INSTANTIATE_TEST_SUITE_P(Lines, CodeProtectionLine,
                         ::testing::Values(LineCase{"if it rains", true}, LineCase{"let it be", true},
                                           LineCase{"git push now", true}, LineCase{"$ ls -la", true},
                                           LineCase{"> quoted reply", true}, LineCase{"// a comment", true},
                                           LineCase{"call it;", true}, LineCase{"open it {", true},
                                           LineCase{"Note: this", true}, LineCase{"foo(bar)", true},
                                           LineCase{"for example, see below", true},
                                           LineCase{"#!/bin/sh", true}, LineCase{"    four spaces", true},
                                           LineCase{"\ttabbed", true}, LineCase{"   three spaces", false},
                                           LineCase{"If you can", false}, LineCase{"gitter is a word", false},
                                           LineCase{"letters here", false}));

struct FenceCase {
    // Becomes the suffix of the test's name, so it must be unique in its table and hold only ASCII
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    QString text;
    // An empty value means that no block opens, which selects the other branch of the test.
    std::optional<TextRange> block;
};

class CodeProtectionFence : public ::testing::TestWithParam<FenceCase> {};

TEST_P(CodeProtectionFence, ProtectsTheBlock) {
    const FenceCase& c = GetParam();
    const std::vector<TextRange> ranges = CodeProtection::protectedRanges(c.text);
    if (c.block) {
        EXPECT_TRUE(hasRange(ranges, *c.block));
    } else {
        // Only the backtick pair itself, never the prose line after it.
        EXPECT_TRUE(std::all_of(ranges.begin(), ranges.end(), [](TextRange r) { return r.end() <= 2; }));
    }
}

// A block starts at its fence line, indentation included, and ends before the line feed that
// follows the closing fence. In closedByLongerRun that is 4 + 10 + 4 = 18 units from index 4. A
// shorter run or a run followed by other text does not close it, and an unclosed block reaches the
// end of the text.
INSTANTIATE_TEST_SUITE_P(
    Fences, CodeProtectionFence,
    ::testing::Values(FenceCase{"closedByLongerRun", "a b\n```\ncode here\n````\nafter it", TextRange{4, 18}},
                      FenceCase{"tildes", "~~~\nx y\n~~~", TextRange{0, 11}},
                      FenceCase{"shorterRunDoesNotClose", "```\ncode\n``\nmore", TextRange{0, 16}},
                      FenceCase{"infoStringDoesNotClose", "```\n``` js\nx y", TextRange{0, 14}},
                      FenceCase{"unclosedRunsToTheEnd", "text\n  ```\nrest of it", TextRange{5, 16}},
                      FenceCase{"twoBackticksOpenNothing", "``\nplain words", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineBreakCase {
    const char* name;
    QString text;
    TextRange protectedLine;
};

class CodeProtectionLineBreak : public ::testing::TestWithParam<LineBreakCase> {};

// Windows-style text has the same lines as Unix-style text; a line's range leaves out its CR LF.
TEST_P(CodeProtectionLineBreak, EveryLineFeedEndsALine) {
    const LineBreakCase& c = GetParam();
    const std::vector<TextRange> ranges = CodeProtection::protectedRanges(c.text);
    EXPECT_TRUE(hasRange(ranges, c.protectedLine)) << c.text.toStdString();
    EXPECT_FALSE(hasRange(ranges, TextRange{0, c.text.size()})) << "the prose line stays open to edits";
}

// In keywordAfter the first line has 11 units and CR LF two, so the next line starts at 13. In
// fence the block counts the breaks inside it but not the one after it: 5 + 11 + 3 = 19. The mixed
// row uses both kinds of break in one text: 4 + 5 = 9.
INSTANTIATE_TEST_SUITE_P(
    Breaks, CodeProtectionLineBreak,
    ::testing::Values(LineBreakCase{"keywordAfter", "plain words\r\nlet x = 1", TextRange{13, 9}},
                      LineBreakCase{"keywordBefore", "let x = 1\r\nplain words", TextRange{0, 9}},
                      LineBreakCase{"endsWithSemicolon", "a b\r\ncall it;\r\nmore words", TextRange{5, 8}},
                      LineBreakCase{"indented", "a b\r\n    four spaces\r\nc d", TextRange{5, 15}},
                      LineBreakCase{"fence", "a b\r\n```\r\ncode here\r\n```\r\nafter it", TextRange{5, 19}},
                      LineBreakCase{"mixed", "a b\nc d\r\nif so\nthen", TextRange{9, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodeProtection, ExpressionMatchesThoseOfThePlainExpressions) {
    // Alternatives are tried from left to right at a position, so the literals, joined last, match
    // only where nothing in the plain pattern does. The combined expression must reproduce that
    // order of preference, not just the same set of spans.
    const Regex plain(test::plainProtectedPattern() + u'|' + CodeProtection::literals().pattern());
    for (const QString& text : test::protectedSpanCorpus()) {
        EXPECT_EQ(test::matchedRanges(CodeProtection::protectedExpression(), text),
                  test::matchedRanges(plain, text))
            << text.toStdString();
    }
}

// ICU's time limit counts the engine's steps, not time: the same on every machine.
TEST(CodeProtection, ExpressionOverLongRunsTakesLinearWork) {
    constexpr int stepLimit = 50; // about half a million steps
    const Regex bounded(CodeProtection::protectedExpression().pattern(), Regex::None, stepLimit);
    // All four runs are 16000 units long, which leaves about 30 steps a unit under the limit. Work
    // that grew with the square of the length would need over a hundred million steps and be cut
    // off.
    for (const QString& run :
         {QString(16000, u'a'), QStringLiteral("a.").repeated(8000),
          QStringLiteral("0f3a9c+/").repeated(2000), QStringLiteral("a-").repeated(8000)}) {
        const QString text = run + QStringLiteral(" x@y.co");
        const std::vector<TextRange> ranges = test::matchedRanges(bounded, text);
        // Must stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(ranges.empty()) << run.left(8).toStdString();
        EXPECT_EQ(ranges.back(), (TextRange{text.size() - 6, 6})) << run.left(8).toStdString();
    }
}

TEST(CodeProtection, BoundarySafety) {
    // user_id covers indices 4 up to, but not including, 11. The range {4, 4} ends at 8 and {8, 7}
    // starts there, both inside the word, while an edge exactly on 4 or 11 cuts nothing.
    const QString text = QStringLiteral("set user_id now");
    EXPECT_TRUE(CodeProtection::isBoundarySafe({4, 7}, text));  // covers user_id wholly
    EXPECT_TRUE(CodeProtection::isBoundarySafe({0, 15}, text)); // covers it and more
    EXPECT_TRUE(CodeProtection::isBoundarySafe({0, 3}, text));  // leaves it alone
    EXPECT_FALSE(CodeProtection::isBoundarySafe({4, 4}, text)); // ends in its middle
    EXPECT_FALSE(CodeProtection::isBoundarySafe({8, 7}, text)); // starts in its middle
    EXPECT_TRUE(CodeProtection::isBoundarySafe({6, 0}, text));  // empty
}

TEST(CodeProtection, ProseOutsideProtectedSpans) {
    // Both words are protected and the blank between them is not prose, so nothing is left to
    // correct.
    EXPECT_FALSE(CodeProtection::hasProse(QStringLiteral("user_id config.json")));
    EXPECT_TRUE(CodeProtection::hasProse(QStringLiteral("fix user_id")));
    EXPECT_FALSE(CodeProtection::hasProse(QString()));
    EXPECT_FALSE(CodeProtection::hasProse(QStringLiteral("12 + 7 = 19")));
    EXPECT_FALSE(CodeProtection::hasProse(QString::fromUtf8("\U0001D400 \U0001F600"))); // outside the BMP
    EXPECT_TRUE(CodeProtection::hasProse(QString::fromUtf8("caf\u00e9")));
    // Here the caller supplies the ranges. The two touch at index 5 and cover all 10 units, so
    // ordinary words count as no prose.
    const QString text = QStringLiteral("words here");
    EXPECT_FALSE(CodeProtection::hasProse(text, {{0, 5}, {5, 5}}));
}

struct PreservingCase {
    const char* name;
    QString original;
    QString corrected;
    QString expected;
};

class CodeProtectionPreserving : public ::testing::TestWithParam<PreservingCase> {};

TEST_P(CodeProtectionPreserving, KeepsOnlyEditsOutsideCode) {
    const PreservingCase& c = GetParam();
    // The corrected text is the first argument and the original the second, the reverse of the
    // field order in PreservingCase. Both are strings, so swapping them would still compile.
    EXPECT_EQ(CodeProtection::preservingCode(c.corrected, c.original), c.expected);
}

// Edits are judged one by one: in the first row "teh" becomes "the", while the change of usr_id is
// dropped. An edit is also dropped when its replacement is code, as with config.json, but a comma
// placed right after user_id is kept. A changed line break gives back the whole original,
// including the typo that was corrected.
INSTANTIATE_TEST_SUITE_P(Cases, CodeProtectionPreserving,
                         ::testing::Values(PreservingCase{"dropsEditOfIdentifier", "teh usr_id value",
                                                          "the user_id value", "the usr_id value"},
                                           PreservingCase{"equal", "same text", "same text", "same text"},
                                           PreservingCase{"layoutChanged", "teh one\ntwo", "the one two",
                                                          "teh one\ntwo"},
                                           PreservingCase{"replacementBringsCode", "open the file now",
                                                          "open the config.json now", "open the file now"},
                                           PreservingCase{"insertionAtEdgeOfCode", "see user_id now",
                                                          "see user_id, now", "see user_id, now"},
                                           PreservingCase{"sourceLineLeftAlone", "teh cat\nlet x = teh;",
                                                          "the cat\nlet x = the;", "the cat\nlet x = teh;"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tazel
