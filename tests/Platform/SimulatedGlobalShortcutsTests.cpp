/*
 * Checks that a shortcut press respects handlers removed while it is being delivered. The first
 * key-down handler drops the tokens of a later key-down handler and of the key-up handler, so only
 * "down" may be recorded.
 */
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
    // Declared ahead of the first handler, whose lambda captures both by reference; they are
    // filled only after it is registered.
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

} // namespace
} // namespace tazel
