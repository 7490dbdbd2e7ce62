#include "Platform/Linux/LinuxAccessibility.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// The desktop's panel opens only where it shows the switch for assistive technologies; elsewhere
// (GNOME, KDE, Cinnamon, LXQt, a bare window manager) nothing opens.
TEST(AccessibilitySettingsPanel, OnlyWhereTheDesktopsPanelShowsTheSwitch) {
    struct Case {
        const char* desktop;
        const char* program; // "" for none
    };
    for (const Case& c :
         {Case{"XFCE", "xfce4-accessibility-settings"}, Case{"xfce", "xfce4-accessibility-settings"},
          Case{"MATE", "mate-at-properties"}, Case{"X-Generic:MATE", "mate-at-properties"}, Case{"GNOME", ""},
          Case{"ubuntu:GNOME", ""}, Case{"KDE", ""}, Case{"X-Cinnamon", ""}, Case{"LXQt", ""},
          Case{"", ""}}) {
        SCOPED_TRACE(c.desktop);
        const auto panel = LinuxAccessibility::settingsPanel(QString::fromLatin1(c.desktop));
        EXPECT_EQ(panel ? panel->program : QString(), QString::fromLatin1(c.program));
    }
}

} // namespace
} // namespace tazel
