/*
 * Checks how presses of the right Command key become actions: two quick taps fix, a third shows
 * the modes, Shift through both taps undoes, and a hold shows the menu. It also covers the
 * recorded shortcuts, their descriptions, and what ends a gesture early. The fixture sends key
 * events stamped with virtual time and records each callback by name. Gestures are judged by the
 * time between events, so the tests move the clock between press and release and pump the main
 * loop for the hold timer.
 */
#include "TazelKit/Hotkey/HotkeyController.h"

#include "Platform/Simulated/SimulatedDesktop.h"
#include "Platform/Simulated/SimulatedGlobalShortcuts.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/InertLoginItem.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tazel {
namespace {

using test::inertLoginItem;

class HotkeyControllerTest : public testing::Test {
protected:
    // Uptime starts at zero so that the times at the limits are exact (0.65 - 0.25 == 0.4).
    VirtualClock clock{Duration(0)};
    // Events are stamped from the same clock that the controller's timers use.
    SimulatedDesktop desktop{[this] { return clock.uptimeSeconds(); }};
    test::TemporaryDefaults temporary;
    // The settings, the shortcuts and the controller all work on the one temporary defaults store,
    // so the description tests can change a setting there directly.
    SettingsStore settings{
        temporary.defaults(),
        Keychain(QString::fromLatin1(Keychain::defaultService), std::make_shared<InMemoryKeychainBackend>()),
        inertLoginItem()};
    SimulatedGlobalShortcuts shortcuts{temporary.defaults()};
    std::unique_ptr<HotkeyController> controller;
    std::vector<std::string> calls;
    bool menuVisible = false;

    void SetUp() override {
        desktop.activate(desktop.addApp(QStringLiteral("com.example.editor"), QStringLiteral("Editor")));
        desktop.deliverNotifications();
        controller = makeController();
    }

    std::unique_ptr<HotkeyController> makeController() {
        auto made = std::make_unique<HotkeyController>(settings, desktop.keyboard(), desktop.workspace(),
                                                       shortcuts, temporary.defaults(), clock);
        // The returned closure keeps its own copy of the name, because the parameter is gone by
        // the time a callback runs.
        const auto record = [this](std::string name) { return [this, name] { calls.push_back(name); }; };
        made->onFix = record("fix");
        made->onEarlyIntent = record("early");
        made->onSelectMenuItem = record("select");
        made->onShowMenu = record("menu");
        made->onShowModes = record("modes");
        made->onUndo = record("undo");
        // Reads the flag at the time of the call, so a test can open the menu halfway through.
        made->isMenuVisible = [this] { return menuVisible; };
        return made;
    }

    // The right Command key goes down or up, with other modifier flags held.
    void rightCommand(bool down, EventFlags held = 0) {
        // A press carries the general Command flag and the one for the right-hand key. A release
        // is the same type of event with only the other held modifiers left; the missing flags are
        // what mark it as a release.
        const EventFlags flags = held | (down ? EventFlag::command | EventFlag::rightCommandDevice : 0);
        desktop.keyboard().dispatch(InputEvent{InputEvent::Type::flagsChanged,
                                               HotkeyController::rightCommandKeyCode,
                                               flags,
                                               0,
                                               desktop.now(),
                                               {}});
    }
    void wait(double seconds) {
        test::pumpMainLoop(); // the hold timer's task starts its sleep from the main loop
        clock.advance(durationFromSeconds(seconds));
        test::pumpMainLoop();
    }
    // Press, hold, release, then the gap before the next event.
    void tap(double held, double gap, EventFlags flags = 0) {
        rightCommand(true, flags);
        wait(held);
        rightCommand(false, flags);
        wait(gap);
    }
    // The early intent is reported on the press, before it is known which gesture will follow, so
    // it is left out where only the outcome matters.
    std::vector<std::string> gestures() const {
        std::vector<std::string> result;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(result),
                     [](const auto& c) { return c != "early"; });
        return result;
    }
};

TEST_F(HotkeyControllerTest, DoubleTapAtTheLimitsFixesAndOneMicrosecondMoreDoesNot) {
    struct Case {
        const char* name;
        double firstHold, gap, secondHold;
        std::vector<std::string> expected;
    };
    // Both limits, 0.25 s for a hold and 0.4 s for a gap, are inclusive.
    const Case cases[] = {
        {"atTheLimits", 0.25, 0.4, 0.25, {"fix"}}, // first, at uptime zero, where the limits are exact
        {"quick", 0.1, 0.2, 0.1, {"fix"}},
        {"holdTooLong", 0.25 + 1e-6, 0.3, 0.1, {}},
        {"gapTooLong", 0.1, 0.4 + 1e-6, 0.1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        tap(c.firstHold, c.gap);
        // The 2 s at the end exceed the longest gap, so the next case's first tap cannot pair with
        // this one's second.
        tap(c.secondHold, 2.0);
        EXPECT_EQ(gestures(), c.expected);
        // One early intent for each press, even where the pair comes to nothing.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "early"), 2);
    }
}

TEST_F(HotkeyControllerTest, TripleTapFixesThenShowsModes) {
    tap(0.1, 0.1);
    tap(0.1, 0.1);
    tap(0.1, 1.0);
    // The third tap does not take back the fix of the first two; both are reported, in this order.
    EXPECT_EQ(gestures(), (std::vector<std::string>{"fix", "modes"}));
}

TEST_F(HotkeyControllerTest, ShiftHeldThroughBothTapsUndoesWithoutEarlyIntent) {
    tap(0.1, 0.1, EventFlag::shift);
    tap(0.1, 1.0, EventFlag::shift);
    // Compares calls and not gestures(), so an early intent would fail the test.
    EXPECT_EQ(calls, (std::vector<std::string>{"undo"}));
}

TEST_F(HotkeyControllerTest, ShiftOnlyOnTheFirstTapGivesNothing) {
    tap(0.1, 0.1, EventFlag::shift);
    tap(0.1, 1.0);
    // The second tap has no Shift and so may give an early intent; gestures() leaves that out.
    EXPECT_TRUE(gestures().empty());
}

TEST_F(HotkeyControllerTest, OtherInputBetweenTheTapsCancelsTheGesture) {
    const std::vector<std::pair<const char*, std::function<void()>>> interruptions = {
        {"key", [this] { desktop.userPressesKey(SimulatedKey::a); }},
        {"click", [this] { desktop.userClicks(); }},
        {"activation",
         [this] {
             desktop.activate(desktop.addApp(QStringLiteral("com.example.other"), QStringLiteral("Other")));
             desktop.deliverNotifications();
         }},
    };
    for (const auto& [name, interrupt] : interruptions) {
        SCOPED_TRACE(name);
        calls.clear();
        // Without the interruption these two taps, with a gap of only 0.05 s, would be a fix.
        tap(0.1, 0.05);
        interrupt();
        tap(0.1, 1.0);
        EXPECT_TRUE(gestures().empty());
    }
    // Control held with right Command: the event does not qualify at all.
    calls.clear();
    tap(0.1, 0.1, EventFlag::control);
    tap(0.1, 1.0, EventFlag::control);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HotkeyControllerTest, HoldShowsTheMenuOnceWhileTheKeyIsDown) {
    controller->setMenuHoldDuration(0.3);
    rightCommand(true);
    // 0.29 s is just short of the 0.3 s hold, and the next 0.01 s reaches it with the key still
    // down. The release afterwards adds nothing.
    wait(0.29);
    EXPECT_TRUE(gestures().empty());
    wait(0.01);
    EXPECT_EQ(gestures(), (std::vector<std::string>{"menu"}));
    rightCommand(false);
    wait(2.0);
    EXPECT_EQ(gestures(), (std::vector<std::string>{"menu"}));
}

// The press time plus the hold is not always exact in seconds: the timer armed for that deadline
// must still count as having reached it when it fires.
TEST_F(HotkeyControllerTest, HoldShowsTheMenuAtItsDeadlineWhateverThePressTime) {
    struct Case {
        double pressAt, hold;
    };
    const Case cases[] = {{1.1, 0.3}, {3.3, 0.3}, {5.3, 0.3}, {7.7, 1.0}, {12.9, 0.45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "press at " << c.pressAt << " held " << c.hold);
        calls.clear();
        controller->setMenuHoldDuration(c.hold);
        // Moves the clock to the uptime pressAt, not on by that amount. The cases therefore have
        // to be in rising order, each starting after the one before has ended: the first ends at
        // 1.1 + 0.3 + 1.0 = 2.4 s, before the second begins at 3.3 s.
        clock.advance(durationFromSeconds(c.pressAt) - clock.uptime());
        rightCommand(true);
        wait(c.hold);
        EXPECT_EQ(gestures(), (std::vector<std::string>{"menu"}));
        rightCommand(false);
        wait(1.0);
        EXPECT_EQ(gestures(), (std::vector<std::string>{"menu"}));
    }
}

TEST_F(HotkeyControllerTest, ATapNeverShowsTheMenu) {
    // The release after 0.1 s has to disarm the hold timer, or it would fire within the 3 s that
    // follow.
    tap(0.1, 3.0);
    EXPECT_TRUE(gestures().empty());
}

TEST_F(HotkeyControllerTest, GestureSettingOffKeepsHoldSelectAndEarlyIntent) {
    settings.doubleTapRightCommand.set(false);
    tap(0.1, 0.1);
    tap(0.1, 1.0);
    // The two taps would be a fix with the setting on; now only their early intents are left.
    EXPECT_EQ(calls, (std::vector<std::string>{"early", "early"}));

    calls.clear();
    rightCommand(true);
    wait(1.0);
    rightCommand(false);
    // While the menu is visible, a press selects its item instead of opening the menu again.
    menuVisible = true;
    tap(0.5, 1.0);
    EXPECT_EQ(gestures(), (std::vector<std::string>{"menu", "select"}));
    // With the double tap off, the description falls back to the recorded fix shortcut.
    EXPECT_EQ(controller->currentShortcutDescription(), QStringLiteral("Super+Alt+Space"));
}

TEST_F(HotkeyControllerTest, RecorderFocusSilencesTheGesture) {
    // While the shortcut recorder has the focus, not even the early intent is reported.
    shortcuts.setRecorderFocused(true);
    tap(0.1, 0.1);
    tap(0.1, 1.0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HotkeyControllerTest, RecordedShortcutsFixAndUndo) {
    // Nothing has been recorded yet: the undo shortcut is the default fix shortcut, key 49 with
    // Control and Option, plus Shift.
    EXPECT_EQ(shortcuts.shortcut(HotkeyController::undoFixName),
              (KeyboardShortcut{49, EventFlag::control | EventFlag::option | EventFlag::shift}));
    EXPECT_TRUE(shortcuts.press(49, EventFlag::control | EventFlag::option));
    EXPECT_TRUE(shortcuts.press(49, EventFlag::control | EventFlag::option | EventFlag::shift));
    EXPECT_EQ(calls, (std::vector<std::string>{"fix", "undo"}));

    // A new recording derives the undo shortcut again; one with Shift, or none, clears it.
    shortcuts.setShortcut(HotkeyController::fixName, KeyboardShortcut{2, EventFlag::command});
    // Gives the controller a turn of the main loop to derive the undo shortcut from the new
    // recording.
    test::pumpMainLoop();
    EXPECT_EQ(shortcuts.shortcut(HotkeyController::undoFixName),
              (KeyboardShortcut{2, EventFlag::command | EventFlag::shift}));
    // This fix shortcut already has Shift, so adding Shift would give the same keys again; undo is
    // left without a shortcut.
    shortcuts.setShortcut(HotkeyController::fixName,
                          KeyboardShortcut{2, EventFlag::command | EventFlag::shift});
    test::pumpMainLoop();
    EXPECT_EQ(shortcuts.shortcut(HotkeyController::undoFixName), std::nullopt);
    shortcuts.setShortcut(HotkeyController::fixName, std::nullopt);
    test::pumpMainLoop();
    EXPECT_EQ(shortcuts.shortcut(HotkeyController::undoFixName), std::nullopt);
    settings.doubleTapRightCommand.set(false);
    // Neither the double tap nor a recorded shortcut is left to describe.
    EXPECT_EQ(controller->currentShortcutDescription(), QStringLiteral("not set"));
}

TEST_F(HotkeyControllerTest, ShortcutDescriptionForTheSettings) {
    EXPECT_EQ(controller->currentShortcutDescription(), QStringLiteral("Double-tap right Ctrl"));
    // The static form needs no controller, only the defaults and the shortcuts, and has wordings
    // of its own.
    EXPECT_EQ(HotkeyController::fixShortcutDescription(temporary.defaults(), shortcuts),
              QStringLiteral("right Ctrl twice"));
    temporary->set(QStringLiteral("doubleTapRightCommand"), PlistValue(false));
    EXPECT_EQ(HotkeyController::fixShortcutDescription(temporary.defaults(), shortcuts),
              QStringLiteral("Super+Alt+Space"));
    shortcuts.setShortcut(HotkeyController::fixName, std::nullopt);
    EXPECT_EQ(HotkeyController::fixShortcutDescription(temporary.defaults(), shortcuts),
              QStringLiteral("the fix shortcut"));
    // A string is not taken as a boolean: the stored value is ignored and the double tap counts as
    // on, which is its default.
    temporary->set(QStringLiteral("doubleTapRightCommand"), PlistValue(QStringLiteral("no")));
    EXPECT_EQ(HotkeyController::fixShortcutDescription(temporary.defaults(), shortcuts),
              QStringLiteral("right Ctrl twice"));
}

TEST_F(HotkeyControllerTest, WakeRebuildsTheMonitorsAndADestroyedControllerHearsNothing) {
    tap(0.1, 0.1);
    desktop.simulateWake();
    desktop.deliverNotifications();
    // With a gap of just over 0.1 s this tap would have completed a fix had the wake not come in
    // between. The full pair after it shows that the rebuilt monitors work.
    tap(0.1, 1.0);
    EXPECT_TRUE(gestures().empty()); // the refresh cancelled the pending pair
    tap(0.1, 0.1);
    tap(0.1, 1.0);
    EXPECT_EQ(gestures(), (std::vector<std::string>{"fix"}));

    calls.clear();
    rightCommand(true);
    // Destroyed with the key down and the hold timer running. The early intent of the press stays
    // the only call: no menu after 2 s, and nothing for the release or the shortcut.
    controller.reset();
    wait(2.0);
    rightCommand(false);
    shortcuts.press(49, EventFlag::control | EventFlag::option);
    EXPECT_EQ(calls, (std::vector<std::string>{"early"}));
}

} // namespace
} // namespace tazel
