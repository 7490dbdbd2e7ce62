/*
 * Drives the focus watcher against a simulated desktop and a virtual clock and checks which
 * callbacks it makes, and in what order. Key presses, accessibility notifications and the
 * watcher's own polls all feed it, so one change may be noticed by more than one route. The
 * fixture writes each callback's name into one list and keeps focus changes in another. Key
 * presses are reported at once, while notifications wait until the test delivers them and pauses
 * need the clock to move.
 */
#include "TazelKit/Focus/FocusWatcher.h"

#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace tazel {
namespace {

const QString editorID = QStringLiteral("com.example.editor");

class FocusWatcherTest : public testing::Test {
protected:
    VirtualClock clock;
    // The desktop reads its uptime from the virtual clock, so that its times and the watcher's
    // timers share one scale.
    SimulatedDesktop desktop{[this] { return clock.uptimeSeconds(); }};
    test::TemporaryDefaults temporary;
    AppPolicyStore policies{temporary.defaults()};
    SimulatedAppPtr editor;
    std::shared_ptr<SimulatedTextElement> field;
    // Declared after the clock, the desktop and the policies it is built on, so that it is
    // destroyed before them.
    std::unique_ptr<FocusWatcher> watcher;
    std::vector<std::string> calls;
    std::vector<AXElement> focusChanges;

    // The editor is active and its notifications are delivered before the watcher exists, so
    // start() finds a frontmost application with a focused field. The watcher is built but not
    // started: a test can still change policies or switch observers off first.
    void SetUp() override {
        editor = desktop.addApp(editorID, QStringLiteral("Editor"));
        field = editor->addFocusedTextField(QStringLiteral("Hello"));
        desktop.activate(editor);
        desktop.deliverNotifications();
        // The short pause comes after 1.0 s without typing and the long one after 4.0 s. The early
        // pause, at 0.2 s, is not set here.
        watcher = std::make_unique<FocusWatcher>(
            policies, 1.0, 4.0,
            FocusWatcher::Services{desktop.accessibility(), desktop.keyboard(), desktop.workspace(), clock});
        watcher->onTyping = [this] { calls.push_back("typing"); };
        watcher->onNavigation = [this] { calls.push_back("navigation"); };
        watcher->onLayoutChanged = [this] { calls.push_back("layout"); };
        watcher->onEarlyPause = [this](const AXElement&, const AppRef&) { calls.push_back("early"); };
        watcher->onTextIdle = [this](const AXElement&, const AppRef&, FocusWatcher::IdleStage stage) {
            calls.push_back(stage == FocusWatcher::IdleStage::short_ ? "short" : "long");
        };
        watcher->onFocusChanged = [this](const AXElement& element, const AppRef&) {
            focusChanges.push_back(element);
        };
    }

    void wait(double seconds) {
        // In small steps, so that every timer on the way fires in order.
        for (double done = 0; done < seconds - 1e-9; done += 0.05) {
            desktop.deliverNotifications();
            test::pumpMainLoop();
            // The last step is cut to what is left: wait(0.16) makes three steps of 0.05 and one
            // of 0.01. The 1e-9 in the loop's condition keeps a rounding error in the sum from
            // adding another tiny step.
            clock.advance(durationFromSeconds(std::min(0.05, seconds - done)));
            test::pumpMainLoop();
        }
        desktop.deliverNotifications();
        test::pumpMainLoop();
    }
    // The calls without the navigation reports that value and selection notifications add.
    std::vector<std::string> pauseCalls() const {
        std::vector<std::string> result;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(result),
                     [](const auto& c) { return c != "navigation"; });
        return result;
    }
    // Moving the caret causes a notification that counts as navigation, so it is delivered and the
    // list cleared before the first letter. The 0.05 s after each letter stay below the early
    // pause of 0.2 s, so a run of letters gives no pause until it ends; on return the last letter
    // is 0.05 s old.
    void typeAtEnd(const QString& text) {
        field->setSelection({field->text().size(), 0});
        desktop.deliverNotifications();
        test::pumpMainLoop();
        calls.clear();
        for (const QChar c : text) {
            desktop.userTypes(QString(c));
            wait(0.05);
        }
    }
};

TEST_F(FocusWatcherTest, AcceptsTheFocusedFieldOfTheFrontmostApplication) {
    watcher->start();
    ASSERT_EQ(focusChanges.size(), 2u);
    // start() reports null first and the accepted field second, so a listener begins with no
    // focused element.
    EXPECT_EQ(focusChanges[0], nullptr);
    EXPECT_TRUE(sameElement(focusChanges[1], watcher->focusedElement()));
    EXPECT_EQ(watcher->observedApp()->processIdentifier(), editor->processIdentifier());
}

TEST_F(FocusWatcherTest, TypingLeadsToEarlyShortAndLongPauses) {
    watcher->start();
    typeAtEnd(QStringLiteral("abc"));
    EXPECT_EQ(pauseCalls(), (std::vector<std::string>{"typing", "typing", "typing"}));
    wait(0.16); // 0.2 s after the last letter
    EXPECT_EQ(pauseCalls(), (std::vector<std::string>{"typing", "typing", "typing", "early"}));
    // Counted from the last letter, the waits end at 0.21 s, 1.01 s and 4.01 s, each just past the
    // limit of the next pause.
    wait(0.8);
    EXPECT_EQ(pauseCalls().back(), "short");
    wait(3.0);
    EXPECT_EQ(pauseCalls(),
              (std::vector<std::string>{"typing", "typing", "typing", "early", "short", "long"}));
    wait(5.0);
    EXPECT_EQ(pauseCalls().size(), 6u); // polls find nothing new
}

TEST_F(FocusWatcherTest, NavigationCancelsThePendingPauses) {
    // The last row is a letter key, but with Command held it is a shortcut and counts as
    // navigation, not as typing.
    const std::vector<std::pair<const char*, std::function<void()>>> navigations = {
        {"arrow", [this] { desktop.userPressesKey(SimulatedKey::leftArrow); }},
        {"tab", [this] { desktop.userPressesKey(SimulatedKey::tab); }},
        {"escape", [this] { desktop.userPressesKey(SimulatedKey::escape); }},
        {"click", [this] { desktop.userClicks(); }},
        {"commandKey", [this] { desktop.userPressesKey(SimulatedKey::a, EventFlag::command); }},
    };
    watcher->start();
    for (const auto& [name, navigate] : navigations) {
        SCOPED_TRACE(name);
        typeAtEnd(QStringLiteral("x"));
        wait(0.25); // the early pause has come and the refresh has taken the letter in
        // (a poll that runs just before the refresh may report the letter once more)
        const std::vector<std::string> before = pauseCalls();
        // The early pause must be in the list before the navigation, or the comparison below would
        // say nothing about it. The list is compared with this copy and not with fixed names, so a
        // second report of the letter does no harm.
        ASSERT_GE(before.size(), 2u);
        ASSERT_EQ(before[1], "early");
        navigate();
        // Six seconds are beyond the long delay of 4 s, even if it were counted again from the
        // navigation.
        wait(6.0);
        EXPECT_EQ(pauseCalls(), before); // the short and long pauses never come
        EXPECT_EQ(calls.back(), "navigation");
    }
}

// A navigation clears the pending physical edit, so the refresh after it judges the text by what it
// last stored: a letter it has not yet seen counts as an edit again. This is also how a paste
// (Command-V, a shortcut and so navigation) is found.
TEST_F(FocusWatcherTest, ANavigationBeforeTheRefreshLeavesTheTextToTheRefresh) {
    watcher->start();
    typeAtEnd(QStringLiteral("x"));
    wait(0.05);
    // The arrow comes 0.1 s after the letter: before its early pause at 0.2 s, and before a
    // refresh has stored the new text.
    desktop.userPressesKey(SimulatedKey::leftArrow);
    wait(0.15); // past the early pause of the letter
    EXPECT_EQ(pauseCalls(), std::vector<std::string>{"typing"});
    EXPECT_EQ(calls.back(), "navigation");
    wait(6.0);
    // The second "typing" is the refresh finding the letter. It starts a new set of pauses, which
    // is why all three come although the arrow cancelled the first set.
    EXPECT_EQ(pauseCalls(), (std::vector<std::string>{"typing", "typing", "early", "short", "long"}));
}

TEST_F(FocusWatcherTest, APasteIsFoundByTheRefresh) {
    watcher->start();
    desktop.pasteboard().setStringByOtherApp(QStringLiteral(" pasted"));
    field->setSelection({field->text().size(), 0});
    // Gives the watcher time to take in the moved caret, so that its reports are over before the
    // list is cleared.
    wait(1.0);
    calls.clear();
    desktop.userPressesKey(SimulatedKey::v, EventFlag::command);
    ASSERT_EQ(field->text(), QStringLiteral("Hello pasted"));
    // The text has already changed, but the key press by itself is reported only as navigation;
    // "typing" has to wait for the refresh.
    EXPECT_EQ(calls, std::vector<std::string>{"navigation"});
    wait(0.3);
    EXPECT_EQ(pauseCalls(), std::vector<std::string>{"typing"});
    wait(6.0);
    EXPECT_EQ(pauseCalls(), (std::vector<std::string>{"typing", "early", "short", "long"}));
}

TEST_F(FocusWatcherTest, TheProgramsOwnKeysAndWritesAreNotTyping) {
    watcher->start();
    wait(1.0);
    calls.clear();
    // One key that would be navigation and one that would be typing if the user had pressed them.
    CGKeystrokeSender(desktop.keyboard()).post(SimulatedKey::rightArrow, 0);
    CGKeystrokeSender(desktop.keyboard()).post(SimulatedKey::a, 0);
    watcher->isApplyingEdit = true;
    field->setText(QStringLiteral("Hello, world"));
    desktop.deliverNotifications();
    test::pumpMainLoop();
    // Called after the write and before the flag falls. From then on the new text counts as known,
    // so the polls of the next 6 s do not report it as typing.
    watcher->didApplyEdit();
    watcher->isApplyingEdit = false;
    wait(6.0);
    // pauseCalls() leaves navigation out, so this shows only that no typing and no pause was
    // reported.
    EXPECT_TRUE(pauseCalls().empty());
}

// The notifications of a write may arrive after it ended: they find the field as the write left it
// and are not navigation; a later change is.
TEST_F(FocusWatcherTest, LateNotificationsOfTheProgramsWriteAreNotNavigation) {
    watcher->start();
    wait(1.0);
    calls.clear();
    watcher->isApplyingEdit = true;
    field->setText(QStringLiteral("Hello, world"));
    watcher->didApplyEdit();
    watcher->isApplyingEdit = false;
    // Unlike in the test above, the flag has already fallen when the notifications arrive, so it
    // cannot be what keeps them quiet. They are ignored because the field is still as
    // didApplyEdit() found it.
    desktop.deliverNotifications();
    test::pumpMainLoop();
    EXPECT_TRUE(calls.empty());
    // Moves the caret away from where the write left it, which makes the next notification a real
    // change.
    field->setSelection({0, 0});
    desktop.deliverNotifications();
    test::pumpMainLoop();
    EXPECT_EQ(calls, std::vector<std::string>{"navigation"});
}

TEST_F(FocusWatcherTest, AnEditWithoutAKeyIsFoundByTheRefresh) {
    watcher->start();
    wait(1.0);
    calls.clear();
    field->setText(QStringLiteral("Hello there")); // dictation, another program
    desktop.deliverNotifications();
    test::pumpMainLoop();
    EXPECT_EQ(calls, std::vector<std::string>{"navigation"}); // the value notification
    // The notification alone was taken for navigation; only when the refresh compares the text
    // does the change become an edit.
    wait(0.25);
    EXPECT_EQ(pauseCalls(), std::vector<std::string>{"typing"});
}

TEST_F(FocusWatcherTest, ASecureFieldIsRefusedAndCancelsPendingPauses) {
    watcher->start();
    typeAtEnd(QStringLiteral("a"));
    auto secure = editor->addFocusedTextField(QStringLiteral("hunter2"), QStringLiteral("AXTextField"));
    // Set before any notification is delivered or the clock moves, so the field is already secure
    // when the watcher first looks at it.
    secure->setSecure(true);
    focusChanges.clear();
    wait(6.0);
    ASSERT_FALSE(focusChanges.empty());
    // The refused field is reported as null and never as an element. The letter's pauses, all
    // still pending when the focus moved, are dropped with the old field.
    EXPECT_EQ(focusChanges.back(), nullptr);
    EXPECT_EQ(watcher->focusedElement(), nullptr);
    EXPECT_EQ(pauseCalls(), std::vector<std::string>{"typing"});
    desktop.userTypes(QStringLiteral("b"));
    wait(6.0);
    EXPECT_EQ(pauseCalls(), std::vector<std::string>{"typing"});
}

TEST_F(FocusWatcherTest, FocusMovingToAnotherFieldDropsThePausesOfTheOldOne) {
    watcher->start();
    typeAtEnd(QStringLiteral("a"));
    auto other = editor->addFocusedTextField(QStringLiteral("Other"), QStringLiteral("AXTextField"));
    // The letter is only 0.05 s old when the focus moves, so all its pauses are still to come;
    // none of them may be reported for the new field.
    wait(6.0);
    ASSERT_FALSE(focusChanges.empty());
    EXPECT_TRUE(sameElement(focusChanges.back(), other->handle()));
    EXPECT_TRUE(sameElement(watcher->focusedElement(), other->handle()));
    EXPECT_EQ(pauseCalls(), std::vector<std::string>{"typing"});
}

TEST_F(FocusWatcherTest, AStaleElementIsDroppedAndObservedAgainOnceItReads) {
    watcher->start();
    wait(1.0);
    focusChanges.clear();
    // Failing the length and the selection is enough to make the element stale, even though
    // AXValue is left readable.
    const QStringList signalAttributes{QStringLiteral("AXNumberOfCharacters"),
                                       QStringLiteral("AXSelectedTextRange")};
    for (const QString& name : signalAttributes) {
        field->failAttribute(name, AXError::cannotComplete);
    }
    wait(0.5);
    // A single null: the polls that go on meeting the same stale field do not repeat the report.
    EXPECT_EQ(focusChanges, std::vector<AXElement>{nullptr});
    EXPECT_EQ(watcher->focusedElement(), nullptr);
    for (const QString& name : signalAttributes) {
        field->clearFailure(name);
    }
    wait(1.0);
    ASSERT_FALSE(focusChanges.empty());
    EXPECT_TRUE(sameElement(focusChanges.back(), field->handle()));
    // The focus report alone would not show that the field is listened to again; a letter that
    // gives "typing" does.
    typeAtEnd(QStringLiteral("a"));
    EXPECT_EQ(pauseCalls(), std::vector<std::string>{"typing"});
}

TEST_F(FocusWatcherTest, RefusedApplicationsAreNeverObserved) {
    // The order matters. Each round lifts the policy and the permitsApp hook of the round before,
    // but the process ID set by "ownProgram" is not put back, so that row has to stay last.
    const std::vector<std::pair<const char*, std::function<void()>>> refusals = {
        {"pasteboardPolicy", [this] { policies.set(AppPolicy::pasteboard, editorID); }},
        {"disabledPolicy", [this] { policies.set(AppPolicy::disabled, editorID); }},
        {"permitsApp", [this] { watcher->permitsApp = [](const QString& id) { return id != editorID; }; }},
        {"ownProgram", [this] { desktop.workspace().setCurrentProcessId(editor->processIdentifier()); }},
    };
    for (const auto& [name, refuse] : refusals) {
        SCOPED_TRACE(name);
        watcher->stop();
        policies.set(std::nullopt, editorID);
        watcher->permitsApp = nullptr;
        calls.clear();
        focusChanges.clear();
        refuse();
        watcher->start();
        // A refused application is still reported, as one null, so a listener learns that nothing
        // is focused.
        EXPECT_EQ(focusChanges, std::vector<AXElement>{nullptr});
        EXPECT_EQ(watcher->observedApp(), nullptr);
        typeAtEnd(QStringLiteral("ab"));
        wait(6.0);
        EXPECT_TRUE(pauseCalls().empty());
        if (std::string(name) != "ownProgram") { // the program's own windows are not monitored globally
            // The user's input is monitored even while no application is observed, so a click
            // still counts as navigation.
            desktop.userClicks();
            EXPECT_EQ(calls.back(), "navigation");
        }
    }
}

TEST_F(FocusWatcherTest, AFailedObserverIsCreatedAgainByThePoll) {
    // Switched off before start(), so that the very first attempt to create the observer fails.
    desktop.accessibility().setObserversAvailable(false);
    watcher->start();
    wait(1.0);
    calls.clear();
    field->setText(QStringLiteral("Hello there"));
    desktop.deliverNotifications();
    test::pumpMainLoop();
    EXPECT_TRUE(calls.empty()); // nobody is told of the change
    wait(0.5);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "typing"); // the poll found it (its early pause may follow)

    desktop.accessibility().setObserversAvailable(true);
    wait(2.0); // the poll retries the observer
    calls.clear();
    // The same kind of change as before now gives "navigation" at once, without waiting for a
    // poll, which shows that the observer exists.
    field->setText(QStringLiteral("Hello again"));
    desktop.deliverNotifications();
    test::pumpMainLoop();
    EXPECT_EQ(calls, std::vector<std::string>{"navigation"});
}

TEST_F(FocusWatcherTest, AMovedWindowIsNavigationThenLayout) {
    watcher->start();
    typeAtEnd(QStringLiteral("a"));
    desktop.accessibility().notify(editor->applicationElement(), QStringLiteral("AXWindowMoved"));
    desktop.deliverNotifications();
    test::pumpMainLoop();
    // The first "layout" must have a report before it and none after it, so it was sent once,
    // directly after the navigation.
    const auto layout = std::find(calls.begin(), calls.end(), "layout");
    ASSERT_NE(layout, calls.end());
    ASSERT_NE(layout, calls.begin());
    EXPECT_EQ(*std::prev(layout), "navigation");
    EXPECT_EQ(std::next(layout), calls.end());
    wait(6.0);
    // The window moves 0.05 s after the letter, and the navigation that goes with it cancels all
    // three pauses.
    EXPECT_EQ(pauseCalls(), (std::vector<std::string>{"typing", "layout"}));
}

TEST_F(FocusWatcherTest, ChangingTheIdleDelayCancelsThePendingPause) {
    watcher->start();
    typeAtEnd(QStringLiteral("a"));
    // Setting the delay to the value it already has is enough: the letter's early and short pauses
    // are dropped, while the long one still comes.
    watcher->setIdleDelay(watcher->idleDelay());
    wait(6.0);
    EXPECT_EQ(pauseCalls(), (std::vector<std::string>{"typing", "long"}));
}

TEST_F(FocusWatcherTest, ADestroyedWatcherRemovesItsMonitorObserverAndPendingWork) {
    watcher->start();
    typeAtEnd(QStringLiteral("a"));
    const std::vector<std::string> before = calls;
    ASSERT_EQ(pauseCalls(), std::vector<std::string>{"typing"});
    // Destroyed with all pauses of the letter pending. The lines below then try each route in
    // turn: a key, a changed text, a window notification, another application coming to the front,
    // and the timers.
    watcher.reset();
    desktop.userTypes(QStringLiteral("b"));
    field->setText(QStringLiteral("changed"));
    desktop.accessibility().notify(editor->applicationElement(), QStringLiteral("AXWindowMoved"));
    desktop.activate(desktop.addApp(QStringLiteral("com.example.other"), QStringLiteral("Other")));
    wait(6.0);
    // The whole list is compared, navigation included, so a late report of either kind would show.
    EXPECT_EQ(calls, before); // no pause of the letter before the release, nothing after it
}

} // namespace
} // namespace tazel
