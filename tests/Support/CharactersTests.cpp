/*
 * Checks that text is counted, cut and split by user-perceived characters and not by UTF-16 units.
 * The samples join several code points into one character: emoji sequences, a skin tone, a flag, a
 * combining accent and a CR LF pair.
 */
#include "TazelKit/Support/Characters.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(Characters, CountsAndCutsWholeGraphemeClusters) {
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_qs; // one character, 8 units
    const QString thumb = u"\U0001F44D\U0001F3FD"_qs;                        // with skin tone
    const QString flag = u"\U0001F1E9\U0001F1EA"_qs;
    const QString accent = u"e\u0301"_qs;
    const struct {
        QString text;
        // CR LF is one cluster, so "a\r\nb" counts 3 and not 4.
        qsizetype count;
    } rows[] = {
        {QString(), 0}, {u"abc"_qs, 3}, {family, 1}, {thumb + flag + accent, 3}, {u"a\r\nb"_qs, 3},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Characters::count(row.text), row.count) << row.text.toStdString();
    }
    // Five characters in 2 + 8 + 4 + 1 = 15 units. A prefix of 3 therefore keeps 10 units, and a
    // limit past the end returns the whole text.
    const QString mixed = u"ab"_qs + family + thumb + u"c"_qs;
    EXPECT_EQ(Characters::prefix(mixed, 3), u"ab"_qs + family);
    EXPECT_EQ(Characters::prefix(mixed, 4), u"ab"_qs + family + thumb);
    EXPECT_EQ(Characters::prefix(mixed, 99), mixed);
    EXPECT_EQ(Characters::prefix(mixed, 0), QString());
}

TEST(Characters, SplitsIntoWholeGraphemeClusters) {
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_qs;
    EXPECT_EQ(Characters::split(u"a"_qs + family + u"e\u0301\r\n"_qs),
              (std::vector<QString>{u"a"_qs, family, u"e\u0301"_qs, u"\r\n"_qs}));
    EXPECT_TRUE(Characters::split(QString()).empty());
}

} // namespace
} // namespace tazel
