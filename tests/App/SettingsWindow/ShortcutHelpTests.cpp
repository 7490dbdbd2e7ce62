/*
 * Checks the sentence that tells the user how to start a fix, first as a choice between wordings
 * and then as text that follows changes. ShortcutInstructions::text picks the wording from the
 * stored settings, the double-tap switch, the local tools and the recorded shortcut. ShortcutHelp
 * shows the matching wording while the switch and the shortcut change outside it. Both tests take
 * their settings and shortcuts from one SettingsDesk, so a change made on the desk is what the
 * help has to notice.
 */
#include "App/SettingsWindow/ShortcutHelp.h"
#include "App/SettingsWindow/ShortcutInstructions.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "tests/Common/SettingsDesk.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// Earlier rules win over later ones: the experience beats everything, then comes the double tap,
// then a recorded shortcut, then the advice to choose one. The rows set a lower rule's input as
// well, such as Ctrl+K beside the double tap, to prove that it is ignored.
TEST(ShortcutInstructions, TheFiveRulesInOrder) {
    test::SettingsDesk desk;
    const QString zub =
        QStringLiteral("Double-tap right Ctrl to fix. Hold it to ask for a change; Return applies. "
                       "Esc cancels. Shift + double-tap undoes.");
    const QString mode =
        QStringLiteral("Double-tap right Ctrl to use your mode. Hold it to switch modes. Add Shift to undo.");
    const struct {
        bool experience;
        bool rightCommand;
        std::optional<QString> shortcut;
        // True when the shortcut itself holds Shift. Adding Shift then cannot mean undo, so the
        // expected text sends the user to the menu instead.
        bool shift;
        QString expected;
        // The default lets rows that don't concern the local tools leave this out.
        bool localTools = false;
    } cases[] = {
        {true, false, QStringLiteral("Ctrl+K"), false, zub},
        {true, true, std::nullopt, false, zub},
        {false, true, QStringLiteral("Ctrl+K"), false, mode},
        {false, true, std::nullopt, false,
         QStringLiteral(
             "Double-tap right Ctrl to fix spelling with the local tools. Hold it for more actions. "
             "Add Shift to undo."),
         true},
        {true, true, std::nullopt, false, zub, true},
        {false, false, QStringLiteral("Ctrl+K"), false,
         QStringLiteral(
             "Press Ctrl+K to run your action. Add Shift to undo. Find more actions in Tazel\u2019s menu.")},
        {false, false, QStringLiteral("Ctrl+Shift+K"), true,
         QStringLiteral(
             "Press Ctrl+Shift+K to run your action. Undo from Text actions in Tazel\u2019s menu. Find more "
             "actions in Tazel\u2019s menu.")},
        {false, false, std::nullopt, false,
         QStringLiteral("Choose a shortcut in General, or use Text actions in Tazel\u2019s menu.")},
    };
    for (const auto& c : cases) {
        // Set for every row, since all rows share one desk and would otherwise inherit the
        // previous value.
        desk.setZubExperience(c.experience);
        EXPECT_EQ(
            ShortcutInstructions::text(desk.defaults, c.rightCommand, c.localTools, c.shortcut, c.shift),
            c.expected)
            << c.expected.toStdString();
    }
}

TEST(ShortcutHelp, FollowsAShortcutRecordedElsewhereAndTheDoubleTapSwitch) {
    test::SettingsDesk desk;
    desk.setZubExperience(false);
    desk.settings->doubleTapRightCommand.set(false);
    ShortcutHelp help(*desk.settings, desk.defaults, desk.shortcuts,
                      desk.shortcuts.shortcut(HotkeyController::fixName));
    EXPECT_EQ(help.text(),
              QStringLiteral("Choose a shortcut in General, or use Text actions in Tazel\u2019s menu."));

    // Set on the shared shortcuts, not through the help. The text is read straight afterwards
    // without pumping the main loop, so it must already be up to date.
    desk.shortcuts.setShortcut(HotkeyController::fixName,
                               KeyboardShortcut{40, EventFlag::command | EventFlag::shift}); // Ctrl+Shift+K
    EXPECT_TRUE(help.text().startsWith(QStringLiteral("Press Ctrl+Shift+K to run your action. Undo from")));

    // The shortcut is still recorded here, so this also shows the double tap taking precedence
    // over it.
    desk.settings->doubleTapRightCommand.set(true);
    EXPECT_TRUE(help.text().startsWith(QStringLiteral("Double-tap right Ctrl to use your mode.")));

    desk.settings->doubleTapRightCommand.set(false);
    desk.shortcuts.setShortcut(HotkeyController::fixName, std::nullopt);
    EXPECT_TRUE(help.text().startsWith(QStringLiteral("Choose a shortcut")));
}

} // namespace
} // namespace tazel
