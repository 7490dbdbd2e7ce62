#include "Platform/Simulated/SimulatedGlobalShortcuts.h"

#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tazel {
namespace {

TEST(SimulatedGlobalShortcuts, AHandlerRemovedDuringAPressIsNotCalledForIt) {
    test::TemporaryDefaults temporary;
    SimulatedGlobalShortcuts shortcuts{temporary.defaults()};
    const QString name = QStringLiteral("fix");
    shortcuts.define(name, KeyboardShortcut{49, EventFlag::control});
    std::vector<std::string> calls;
    ObservationTokenPtr laterDown;
    ObservationTokenPtr up;
    const ObservationTokenPtr down = shortcuts.onKeyDown(name, [&] {
        calls.push_back("down");
        laterDown.reset();
        up.reset();
    });
    laterDown = shortcuts.onKeyDown(name, [&] { calls.push_back("later down"); });
    up = shortcuts.onKeyUp(name, [&] { calls.push_back("up"); });
    EXPECT_TRUE(shortcuts.press(49, EventFlag::control));
    EXPECT_EQ(calls, std::vector<std::string>{"down"});
}

// Shortcuts read as this desktop writes them: Ctrl for the Command flag, Super for Control, Alt for
// Option, in Qt's portable order.
TEST(KeyboardShortcut, DescriptionUsesTheDesktopsNamesInQtsOrder) {
    const struct {
        KeyboardShortcut shortcut;
        const char* description;
    } cases[] = {
        {{49, EventFlag::control | EventFlag::option}, "Super+Alt+Space"},
        {{49, EventFlag::shift | EventFlag::option | EventFlag::command | EventFlag::control},
         "Super+Ctrl+Alt+Shift+Space"},
        {{6, EventFlag::command}, "Ctrl+Z"},
        {{9, EventFlag::command | EventFlag::shift}, "Ctrl+Shift+V"},
        {{36, EventFlag::option}, "Alt+Return"},
        {{48, 0}, "Tab"},
        {{53, EventFlag::shift}, "Shift+Esc"},
        {{51, EventFlag::command}, "Ctrl+Backspace"},
        {{29, EventFlag::command}, "Ctrl+0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shortcut.description(), QString::fromUtf8(c.description)) << c.description;
    }
}

} // namespace
} // namespace tazel
