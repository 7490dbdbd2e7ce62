#include "TazelKit/Support/Unicode.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(Unicode, CanonicalEquivalence) {
    EXPECT_TRUE(Unicode::canonicallyEqual(u"caf\u00e9", u"cafe\u0301"));
    EXPECT_TRUE(Unicode::canonicallyEqual(u"\u212B", u"\u00C5")); // angstrom sign and A with ring
    EXPECT_FALSE(Unicode::canonicallyEqual(u"cafe", u"caf\u00e9"));
    // Compatibility forms are not canonical: a no-break space stays apart from a space.
    EXPECT_FALSE(Unicode::canonicallyEqual(u"a\u00a0b", u"a b"));
    EXPECT_EQ(Unicode::canonicalForm(u"cafe\u0301"_qs), u"caf\u00e9"_qs);
}

TEST(Unicode, BlankRunsAreWholeCharacters) {
    const struct {
        QString text;
        qsizetype leading;
        qsizetype trailing;
    } rows[] = {
        {u""_qs, 0, 0},
        {u"  a b\t"_qs, 2, 1},
        {u"\u00a0\u3000x\u2003"_qs, 2, 1},
        {u"   "_qs, 3, 3},
        // A combining mark joins the space before it: the character is still a blank.
        {u" \u0301x \u0301"_qs, 2, 2},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Unicode::leadingBlankLength(row.text), row.leading) << row.text.toStdString();
        EXPECT_EQ(Unicode::trailingBlankLength(row.text), row.trailing) << row.text.toStdString();
    }
}

TEST(Unicode, WhitespaceAndNewlineUnits) {
    for (const char16_t unit :
         {u' ', u'\t', u'\n', u'\r', u'\u000B', u'\u000C', u'\u0085', u'\u00A0', u'\u2028', u'\u3000'}) {
        EXPECT_TRUE(Unicode::isWhitespaceOrNewline(unit)) << int(unit);
    }
    for (const char16_t unit : {u'a', u'_', u'\u200B', char16_t{0xD83D}, char16_t{0xDE00}}) {
        EXPECT_FALSE(Unicode::isWhitespaceOrNewline(unit)) << int(unit);
    }
}

} // namespace
} // namespace tazel
