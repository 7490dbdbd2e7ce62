/*
 * Feeds desktop entry text to DesktopEntry::parse and checks which documents it accepts and what
 * the parsed entry then answers. Parsing gives no entry at all for a malformed document, so the
 * tests assert that there is one before they read from it. Values are looked up by key, plainly or
 * for a locale, and the visibility check draws on the Type and Hidden values.
 */
#include "Platform/DesktopEntry.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// The text mixes line endings and puts spaces around one equals sign, and neither may reach the
// values. A repeated key keeps its first value, and Name[de] does not replace Name. Exec stands in
// the action group, so the entry must not report it.
TEST(DesktopEntry, ReadsTheMainGroupOnly) {
    const auto entry = DesktopEntry::parse("# a comment\n"
                                           "[Desktop Entry]\r\n"
                                           "Type = Application\n"
                                           "Name=Text Editor\n"
                                           "Name[de]=Texteditor\n"
                                           "Comment=Line\\none\\stwo\\\\ \\q\n"
                                           "Name=Ignored second value\n"
                                           "\n"
                                           "[Desktop Action new]\n"
                                           "Name=New Window\n"
                                           "Exec=rm -rf /\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("Type"), QStringLiteral("Application"));
    EXPECT_EQ(entry->value("Name"), QStringLiteral("Text Editor"));
    EXPECT_EQ(entry->value("Comment"), QStringLiteral("Line\none two\\ \\q"));
    EXPECT_FALSE(entry->value("Exec"));
    EXPECT_TRUE(entry->isVisibleApplication());
}

// One bad line is enough to refuse the whole document. The NUL case passes its length because a
// plain C string would end at the NUL and look well formed.
TEST(DesktopEntry, RefusesWhatIsNoEntry) {
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"empty", ""},
        {"no group", "Name=x\n"},
        {"another group first", "[Other]\nName=x\n[Desktop Entry]\nName=y\n"},
        {"main group twice", "[Desktop Entry]\nName=x\n[Desktop Entry]\nName=y\n"},
        {"line without equals", "[Desktop Entry]\nName\n"},
        {"bad key", "[Desktop Entry]\nNa me=x\n"},
        {"unclosed group", "[Desktop Entry\nName=x\n"},
        {"NUL byte", QByteArray("[Desktop Entry]\nName=a\0b\n", 24)},
        {"broken UTF-8", "[Desktop Entry]\nName=\xff\xfe\n"},
        {"over the cap", "[Desktop Entry]\nComment=" + QByteArray(DesktopEntry::maximumSize, 'a') + "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(DesktopEntry::parse(c.contents)) << c.name;
    }
    // The limit is inclusive: prefix and padding together come to exactly maximumSize bytes. This
    // document also has no final newline.
    const QByteArray atCap = "[Desktop Entry]\nComment=";
    EXPECT_TRUE(DesktopEntry::parse(atCap + QByteArray(DesktopEntry::maximumSize - atCap.size(), 'a')));
}

// The encoding is dropped, then the most exact match wins: language with country and modifier,
// language with country, language with modifier, language alone, plain key. So sr_CS@latin finds
// no sr_CS entry and takes sr@latin, not sr.
TEST(DesktopEntry, PicksTheNameByLocaleRules) {
    const auto entry = DesktopEntry::parse("[Desktop Entry]\n"
                                           "Name=Plain\n"
                                           "Name[sr]=sr\n"
                                           "Name[sr@latin]=sr@latin\n"
                                           "Name[sr_YU]=sr_YU\n"
                                           "Name[sr_YU@latin]=sr_YU@latin\n"
                                           "Name[pt]=pt\n");
    ASSERT_TRUE(entry);
    const struct {
        const char* locale;
        const char* expected;
    } cases[] = {
        {"sr_YU.UTF-8@latin", "sr_YU@latin"},
        {"sr_YU", "sr_YU"},
        {"sr_CS@latin", "sr@latin"},
        {"sr_CS", "sr"},
        {"pt_BR.UTF-8", "pt"},
        {"de_DE", "Plain"},
        {"", "Plain"},
        {"C", "Plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entry->localizedValue("Name", c.locale), QString::fromUtf8(c.expected)) << c.locale;
    }
}

// An entry without a Type parses but is not visible.
TEST(DesktopEntry, VisibleApplicationsOnly) {
    const struct {
        QByteArray contents;
        bool visible;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=a\n", true},
        {"[Desktop Entry]\nType=Application\nHidden=false\n", true},
        {"[Desktop Entry]\nType=Application\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Link\nURL=https://example.com\n", false},
        {"[Desktop Entry]\nName=a\n", false},
    };
    for (const auto& c : cases) {
        const auto entry = DesktopEntry::parse(c.contents);
        ASSERT_TRUE(entry) << c.contents.constData();
        EXPECT_EQ(entry->isVisibleApplication(), c.visible) << c.contents.constData();
    }
}

} // namespace
} // namespace tazel
