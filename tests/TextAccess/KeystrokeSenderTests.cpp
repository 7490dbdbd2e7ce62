/*
 * Checks that events posted by the sender carry a mark which a global monitor can recognise, that
 * the user's own typing lacks it, and that a shortcut sent while events are unavailable has no
 * effect.
 */
#include "TazelKit/TextAccess/KeyCode.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"

#include "Platform/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(CGKeystrokeSender, MarksBothEventsAndOwnMonitorsCanTellThem) {
    SimulatedDesktop desktop;
    const auto app = desktop.addApp(QStringLiteral("com.apple.TextEdit"), QStringLiteral("TextEdit"));
    const auto field = app->addFocusedTextField(QStringLiteral("abc"));
    desktop.activate(app);
    std::vector<bool> own;
    auto monitor = desktop.keyboard().addGlobalMonitor(
        eventMaskBit(InputEvent::Type::keyDown) | eventMaskBit(InputEvent::Type::keyUp),
        [&](const InputEvent& event) { own.push_back(CGKeystrokeSender::isOwnEvent(event)); });

    CGKeystrokeSender sender(desktop.keyboard());
    sender.post(KeyCode::a, EventFlag::command);
    desktop.userTypes(QStringLiteral("x"));
    // A keystroke is a key down and a key up, so the shortcut gives two marked events and the
    // typed letter two unmarked ones.
    EXPECT_EQ(own, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(field->text(), QStringLiteral("x")); // select all, then the user's key replaced it

    desktop.keyboard().setEventsAvailable(false);
    sender.post(KeyCode::z, EventFlag::command);
    // Still the one shortcut from before: command-Z left no trace.
    EXPECT_EQ(desktop.keyboard().posted().size(), 1u);
    EXPECT_EQ(field->text(), QStringLiteral("x"));
}

} // namespace
} // namespace tazel
