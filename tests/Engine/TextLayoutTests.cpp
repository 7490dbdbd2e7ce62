/*
 * Checks that a correction is accepted only if it leaves the layout alone: the line breaks,
 * indentation, trailing blanks, and tabs or runs of blanks between words. Each pair of texts goes
 * through correctionHunks, which gives the hunks or no value, and through isPreserved, which must
 * give the matching yes or no.
 */
#include "TazelKit/Engine/Text/TextLayout.h"

#include "tests/Common/TextHunkPrinting.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// An empty list and no value mean different things: the first says that nothing needs changing,
// the second that the correction must be refused.
struct LayoutCase {
    const char* name;
    QString original;
    QString result;
    std::optional<std::vector<TextHunk>> expected; // none: the layout changed
};

class TextLayoutCorrection : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TextLayoutCorrection, KeepsLinesIndentationAndSignificantSpaces) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(TextLayout::correctionHunks(c.original, c.result), c.expected);
    EXPECT_EQ(TextLayout::isPreserved(c.original, c.result), c.expected.has_value());
}

using Hunks = std::vector<TextHunk>;
const std::nullopt_t changed = std::nullopt;

// Ranges count from the start of the whole text, line endings included. In secondLineCountsCrLf
// the second line starts at 3 + 2 = 5, and in the last case wrod is at 3 + 1 + 2 = 6. An insertion
// beside a run of blanks passes because the run itself is unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLayoutCorrection,
    ::testing::Values(
        LayoutCase{"equalTextsGiveAnEmptyList", "a\n  b\tc", "a\n  b\tc", Hunks{}},
        LayoutCase{"wordOnFirstLine", "Teh cat\nsat", "The cat\nsat", Hunks{{{0, 3}, "Teh", "The"}}},
        LayoutCase{"lineAdded", "one\ntwo", "one\ntwo\nthree", changed},
        LayoutCase{"lineRemoved", "one\ntwo", "one two", changed},
        LayoutCase{"lineFeedBecomesCrLf", "one\ntwo", "one\r\ntwo", changed},
        LayoutCase{"newLineAddedAtEnd", "one two", "one two\n", changed},
        LayoutCase{"lineSeparatorBecomesLineFeed", QString::fromUtf8("a\u2028b"), "a\nb", changed},
        LayoutCase{"indentSpacesBecomeTab", "    let x", "\tlet x", changed},
        LayoutCase{"trailingBlankRemoved", "teh cat \nx", "the cat\nx", changed},
        LayoutCase{"lineBecomesBlank", "a\nword\nb", "a\n\nb", changed},
        LayoutCase{"blankLineGetsWords", "a\n  \nb", "a\n  x\nb", changed},
        LayoutCase{"twoSpacesToOne", "a  b", "a b", changed},
        LayoutCase{"oneSpaceToTwo", "a b", "a  b", changed},
        LayoutCase{"noBreakSpaceReplaced", QString::fromUtf8("a\u00a0b"), "a b", changed},
        LayoutCase{"wordChangedBesideOneSpace", "a b", "a c", Hunks{{{2, 1}, "b", "c"}}},
        LayoutCase{"wordsAroundUnchangedTab", "teh\tcta", "the\tcat",
                   Hunks{{{0, 3}, "teh", "the"}, {{4, 3}, "cta", "cat"}}},
        LayoutCase{"wordAbsorbsTab", "teh\tcta", "the cat", changed},
        LayoutCase{"insertionAtEdgeOfSpaceRun", "a  b", "a,  b", Hunks{{{1, 0}, "", ","}}},
        LayoutCase{"secondLineCountsCrLf", "x y\r\nteh", "x y\r\nthe", Hunks{{{5, 3}, "teh", "the"}}},
        LayoutCase{"everyLineKeepsItsHunks", "teh\n  wrod here\n", "the\n  word here\n",
                   Hunks{{{0, 3}, "teh", "the"}, {{6, 4}, "wrod", "word"}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tazel
