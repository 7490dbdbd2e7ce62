#include "TazelKit/Support/Regex.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(Regex, ReportsUtf16RangesPastSurrogatePairs) {
    static const Regex word(QStringLiteral("\\p{L}+"));
    const QString text = QStringLiteral("\U0001F600 caf\u00e9 ok");
    const std::vector<RegexMatch> matches = word.allMatches(text);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].range(), (TextRange{3, 4}));
    EXPECT_EQ(matches[0].captured(text), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(matches[1].range(), (TextRange{8, 2}));
}

TEST(Regex, GroupThatTookNoPartIsEmpty) {
    const Regex pattern(QStringLiteral("(a)|(b)"));
    const QString text = QStringLiteral("b");
    const std::optional<RegexMatch> match = pattern.firstMatch(text);
    ASSERT_TRUE(match);
    EXPECT_FALSE(match->groupRange(1));
    EXPECT_EQ(match->captured(text, 1), QString());
    EXPECT_EQ(match->captured(text, 2), QStringLiteral("b"));
    EXPECT_EQ(match->captured(text, 7), QString());
}

TEST(Regex, LookBehindAndEscapesAndRegions) {
    const Regex pattern(QStringLiteral("(?<=@)\\w+\\x{2019}?"));
    const QString text = QStringLiteral("hi @sam\u2019 and @kim");
    const std::vector<RegexMatch> matches = pattern.allMatches(text);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].captured(text), QStringLiteral("sam\u2019"));
    // A region limits where matches may lie.
    EXPECT_FALSE(pattern.firstMatch(text, TextRange{0, 3}));
    const std::optional<RegexMatch> inRegion = pattern.firstMatch(text, TextRange{9, 8});
    ASSERT_TRUE(inRegion);
    EXPECT_EQ(inRegion->captured(text), QStringLiteral("kim"));
}

TEST(Regex, EmptyMatchesAdvanceAndWholeMatch) {
    const Regex empty(QStringLiteral("x*"));
    EXPECT_EQ(empty.allMatches(QStringLiteral("ab")).size(), 3u);
    const Regex digits(QStringLiteral("\\d+"));
    EXPECT_TRUE(digits.matchesWhole(QStringLiteral("123")));
    EXPECT_FALSE(digits.matchesWhole(QStringLiteral("123a")));
    EXPECT_EQ(digits.replaceAll(QStringLiteral("a1b22"), QStringLiteral("<$0>")),
              QStringLiteral("a<1>b<22>"));
}

TEST(Regex, OptionsAndBadPattern) {
    const Regex caseless(QStringLiteral("^hello$"), Regex::CaseInsensitive | Regex::AnchorsMatchLines);
    EXPECT_TRUE(caseless.contains(QStringLiteral("x\nHELLO\ny")));
    EXPECT_THROW(Regex(QStringLiteral("(unclosed")), std::invalid_argument);
    EXPECT_FALSE(caseless.firstMatch(QStringLiteral("hello"), qsizetype{9}));
}

} // namespace
} // namespace tazel

namespace tazel {
namespace {

TEST(Regex, TimeLimitTurnsRunawayBacktrackingIntoNoMatch) {
    // Exponential backtracking: without a limit this match would not end in any useful time.
    const Regex runaway(QStringLiteral("^(a|aa)+$"), Regex::None, 10);
    const QString text = QString(60, u'a') + u'b';
    EXPECT_FALSE(runaway.firstMatch(text));
    EXPECT_FALSE(runaway.matchesWhole(text));
    EXPECT_TRUE(runaway.allMatches(text).empty());
    // A limited pattern still matches as usual within the limit.
    EXPECT_TRUE(runaway.firstMatch(QString(60, u'a')));
    EXPECT_EQ(runaway.replaceAll(QStringLiteral("aa"), QStringLiteral("x")), QStringLiteral("x"));
}

} // namespace
} // namespace tazel
