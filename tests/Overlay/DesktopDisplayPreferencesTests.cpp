/*
 * Checks how desktop settings become the overlay's display preferences and when a change is
 * announced. The first two tests feed printed key values straight into an unwatched object; the
 * last lets a watching one follow a real GSettings database kept in memory. Qt defines `signals`
 * as a macro while the GIO header uses it as a member name, so the macro is set aside around that
 * include.
 */
#include "TazelKit/Overlay/DesktopDisplayPreferences.h"

#include "tests/Common/AsyncTesting.h"

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Printed = DesktopDisplayPreferences::Printed;

TEST(DesktopDisplayPreferences, ReadsTheDesktopKeys) {
    struct Case {
        Printed keys;
        bool reduceMotion, contrast, dark;
    };
    // Strings arrive in printed form with their own quotes, as in "'prefer-dark'". Reduced motion
    // is the inverse of "enable-animations", a missing key leaves the default, and "high-contrast"
    // switches both contrast and reduced transparency.
    const Case cases[] = {
        {{}, false, false, false},
        {{{"enable-animations", "false"}}, true, false, false},
        {{{"enable-animations", "true"}, {"high-contrast", "true"}}, false, true, false},
        {{{"color-scheme", "'prefer-dark'"}}, false, false, true},
        {{{"color-scheme", "'default'"}, {"high-contrast", "false"}}, false, false, false},
    };
    for (const auto& c : cases) {
        DesktopDisplayPreferences preferences{DesktopDisplayPreferences::Unwatched{}};
        preferences.take(c.keys);
        EXPECT_EQ(preferences.reduceMotion(), c.reduceMotion);
        EXPECT_EQ(preferences.increasedContrast(), c.contrast);
        EXPECT_EQ(preferences.reduceTransparency(), c.contrast);
        EXPECT_EQ(preferences.darkAppearance(), c.dark);
    }
}

TEST(DesktopDisplayPreferences, AnnouncesOnlyValuesThatChangeAPreference) {
    DesktopDisplayPreferences preferences{DesktopDisplayPreferences::Unwatched{}};
    int announced = 0;
    bool seenReduceMotion = false;
    const Subscription subscription = preferences.changed().subscribe([&] {
        ++announced;
        // Read inside the callback to show that the new value is already in place when the change
        // is announced.
        seenReduceMotion = preferences.reduceMotion();
    });
    // The desktop's defaults are the preferences' own: no change.
    preferences.take({{"enable-animations", "true"}, {"color-scheme", "'default'"}});
    EXPECT_EQ(announced, 0);
    preferences.take({{"enable-animations", "false"}});
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(seenReduceMotion);
    preferences.take({{"enable-animations", "false"}, {"high-contrast", "true"}});
    preferences.take(
        {{"enable-animations", "false"}, {"high-contrast", "true"}, {"color-scheme", "'light'"}});
    // The first of these two calls turns contrast on and is announced. The second only adds a
    // light colour scheme, which leaves the dark preference false, so the count stays at 2.
    EXPECT_EQ(announced, 2);
}

// The running desktop's preferences follow the settings database by its change signal, read in
// this process: no call asks for them, and a `gsettings` process could not see this database.
TEST(DesktopDisplayPreferences, FollowsTheSettingsDatabaseInThisProcess) {
    // A database of this process's own, so that the user's settings are never touched. It must be
    // chosen before anything in the process uses GSettings.
    qputenv("GSETTINGS_BACKEND", "memory");
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    for (const char* schema : {"org.gnome.desktop.interface", "org.gnome.desktop.a11y.interface"}) {
        // g_settings_new ends the whole process when a schema is not installed, so each one is
        // looked up first and the test is skipped if it is absent. The lookup returns a reference
        // that has to be released.
        GSettingsSchema* found =
            source != nullptr ? g_settings_schema_source_lookup(source, schema, TRUE) : nullptr;
        if (found == nullptr) {
            GTEST_SKIP() << "the schema " << schema << " is not installed (gsettings-desktop-schemas)";
        }
        g_settings_schema_unref(found);
    }
    GSettings* interface = g_settings_new("org.gnome.desktop.interface");
    GSettings* accessibility = g_settings_new("org.gnome.desktop.a11y.interface");

    DesktopDisplayPreferences preferences;
    int announced = 0;
    const Subscription subscription = preferences.changed().subscribe([&] { ++announced; });

    g_settings_set_boolean(interface, "enable-animations", FALSE);
    // The change arrives as a signal through the main loop, so the loop is pumped until the
    // preference follows.
    EXPECT_TRUE(test::pumpUntil([&] { return preferences.reduceMotion(); }));
    g_settings_set_string(interface, "color-scheme", "prefer-dark");
    EXPECT_TRUE(test::pumpUntil([&] { return preferences.darkAppearance(); }));
    g_settings_set_boolean(accessibility, "high-contrast", TRUE);
    EXPECT_TRUE(test::pumpUntil([&] { return preferences.increasedContrast(); }));
    g_settings_reset(interface, "enable-animations");
    EXPECT_TRUE(test::pumpUntil([&] { return !preferences.reduceMotion(); }));
    // Four writes give four announcements, although the contrast write alters two preferences at
    // once.
    EXPECT_EQ(announced, 4);

    g_object_unref(accessibility);
    g_object_unref(interface);
}

} // namespace
} // namespace tazel
