/*
 * Checks the conversion between offsets counted in whole characters (code points) and offsets
 * counted in UTF-16 units, for single positions and for ranges. All tests share one sample string
 * whose two counts differ, and valid cases are converted there and back. Offsets that have no
 * counterpart must give an empty optional, not a rounded one.
 */
#include "Platform/Linux/CharacterOffsets.h"

#include <gtest/gtest.h>

namespace tazel {

namespace {

using namespace CharacterOffsets;

// "a", a grinning face (a surrogate pair), "e" with a combining acute (two characters), "b".
const QString sample = QStringLiteral("a\U0001F600e\u0301b");

TEST(CharacterOffsetsTest, ConvertsBetweenCharactersAndUtf16Units) {
    struct Case {
        qsizetype characters;
        std::optional<qsizetype> units;
    };
    // The sample has 5 characters in 6 units: the emoji fills units 1 and 2, so character 2 starts
    // at unit 3. Offset 5, the end of the text, is still valid.
    for (const Case& entry : std::vector<Case>{
             {0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, std::nullopt}, {-1, std::nullopt}}) {
        SCOPED_TRACE(entry.characters);
        EXPECT_EQ(utf16Offset(sample, entry.characters), entry.units);
        if (entry.units) {
            EXPECT_EQ(characterOffset(sample, *entry.units), entry.characters);
        }
    }
    EXPECT_EQ(characterCount(sample), 5);
}

TEST(CharacterOffsetsTest, RefusesOffsetsInsideASurrogatePairOrOutsideTheText) {
    EXPECT_EQ(characterOffset(sample, 2), std::nullopt); // between the halves of the emoji
    EXPECT_EQ(characterOffset(sample, 7), std::nullopt);
    EXPECT_EQ(characterOffset(sample, -1), std::nullopt);
    // A lone surrogate is a character of its own: nothing to split.
    EXPECT_EQ(characterOffset(QString(QChar(0xD83D)) + QStringLiteral("x"), 1), 1);
}

TEST(CharacterOffsetsTest, ConvertsRangesBothWays) {
    struct Case {
        TextRange units;
        std::optional<CharacterRange> characters;
    };
    // Units are given as location and length, characters as start and end: {3, 2} covers "e" and
    // its accent, characters 2 to 4. {1, 1} ends inside the surrogate pair and {2, 1} starts
    // inside it.
    const std::vector<Case> cases{
        {{0, 0}, CharacterRange{0, 0}}, {{1, 2}, CharacterRange{1, 2}}, {{3, 2}, CharacterRange{2, 4}},
        {{0, 6}, CharacterRange{0, 5}}, {{1, 1}, std::nullopt},         {{2, 1}, std::nullopt},
        {{5, 2}, std::nullopt},         {{-1, 1}, std::nullopt},        {{0, -1}, std::nullopt},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(testing::Message() << entry.units.location << "+" << entry.units.length);
        EXPECT_EQ(characterRange(sample, entry.units), entry.characters);
        if (entry.characters) {
            EXPECT_EQ(utf16Range(sample, entry.characters->start, entry.characters->end), entry.units);
        }
    }
    // A reversed range is refused, and so is one that ends past the fifth character.
    EXPECT_EQ(utf16Range(sample, 3, 2), std::nullopt);
    EXPECT_EQ(utf16Range(sample, 4, 6), std::nullopt);
}

} // namespace

} // namespace tazel
