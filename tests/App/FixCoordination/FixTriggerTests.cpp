/*
 * Fix triggers are tried against a simulated desktop and a scripted connection, to show which
 * start a request, which are refused and which wait. A test builds a FixDesk around a field's
 * text, scripts the reply, sets trust, pause or writing mode, and only then triggers. desk.trigger
 * returns once the fix is over; tests that must act while a request is held call the coordinator
 * itself and settle afterwards. The flag activity.isBusy is shared with other writers: a fix or an
 * undo that finds it set is dropped, while runWhenIdle looks again for a while.
 */
#include "tests/App/FixCoordination/FixDesk.h"
#include "tests/Common/LogCapture.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Trigger = FixCoordinator::Trigger;
using Step = test::FakeFixProvider::Step;
using Kind = HUDModel::State::Kind;
using namespace std::chrono_literals;

// The reply is the same for the four modes, so what differs between the rows comes from the mode
// alone: the rewrite sent with the request and the way the undo entry is reversed. Each mode asks
// for a rewrite, hence no row may end with "Fixed", the message of a plain fix.
TEST(FixTrigger, TheDefaultActionFollowsTheApplicationsWritingMode) {
    struct Case {
        WritingMode mode;
        std::optional<RewriteInstruction> sent; // the rewrite the connection is asked for
        bool diffWrite;                         // written hunk by hunk rather than whole
    };
    const Case cases[] = {
        {WritingMode::message, RewriteInstruction::message(), false},
        {WritingMode::write, RewriteInstruction::clearer(), false},
        {WritingMode::prompt, RewriteInstruction::enhancePrompt(), false},
        {WritingMode::code, RewriteInstruction::technical(), true},
    };
    for (const auto& c : cases) {
        const QString name = c.mode.rawValue();
        test::FixDesk desk(QStringLiteral("see you tomorow at noon"));
        desk.settings.writingModes.set(c.mode, test::FixDesk::appID);
        desk.provider->script(Step::reply(QStringLiteral("See you tomorrow at noon.")));
        desk.trigger(Trigger::defaultAction);

        ASSERT_EQ(desk.provider->callCount(), 1u) << qPrintable(name);
        const FixContext context = desk.provider->calls()[0].context;
        EXPECT_EQ(context.writingMode, c.mode) << qPrintable(name);
        EXPECT_EQ(context.rewrite, c.sent) << qPrintable(name);
        EXPECT_EQ(desk.field->text(), QStringLiteral("See you tomorrow at noon.")) << qPrintable(name);
        EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false})) << qPrintable(name);
        EXPECT_FALSE(desk.activity.isBusy) << qPrintable(name);
        // A diff write records the captured text; a whole replacement too, but only the code
        // rewrite is reversed hunk by hunk.
        const auto entry = desk.undoStore.latest();
        ASSERT_TRUE(entry) << qPrintable(name);
        EXPECT_EQ(entry->usesDiff(), c.diffWrite) << qPrintable(name);
        EXPECT_NE(desk.lastMessage()->text, QStringLiteral("Fixed")) << qPrintable(name);
    }
}

// The field begins with a typed command, @shorter, and the trigger is the one that follows the
// writing mode. The choice passed along overrides both: the request carries the clearer rewrite
// and no mode.
TEST(FixTrigger, AnExplicitChoiceRunsWithoutTheWritingModeAndWithoutTypedCommands) {
    test::FixDesk desk(QStringLiteral("@shorter this is a long sentence"));
    desk.provider->script(Step::reply(QStringLiteral("Short.")));
    desk.trigger(Trigger::defaultAction, ActionChoice::clearer());
    ASSERT_EQ(desk.provider->callCount(), 1u);
    const FixContext context = desk.provider->calls()[0].context;
    EXPECT_EQ(context.writingMode, std::nullopt);
    EXPECT_EQ(context.rewrite, RewriteInstruction::clearer());
}

// Each row first runs a real fix, so that undo has something to take back, and only then withdraws
// trust or pauses; set earlier, either would have stopped that fix.
TEST(FixTrigger, UndoAndTheActionMenuComeBeforeTrustAndPause) {
    struct Case {
        const char* name;
        bool trusted;
        bool paused;
        std::optional<ActionChoice> choice;
        size_t menus;
        bool undone;
    };
    const Case cases[] = {
        {"menu", true, false, std::nullopt, 1, false},
        {"menu while paused", true, true, std::nullopt, 1, false},
        {"menu without trust", false, false, std::nullopt, 1, false},
        {"a choice other than undo is ignored", true, false, ActionChoice::shorter(), 1, false},
        {"undo instead of the menu", true, false, ActionChoice::undo(), 0, true},
        {"undo while paused", true, true, ActionChoice::undo(), 0, true},
    };
    for (const auto& c : cases) {
        test::FixDesk desk(QStringLiteral("Hello wrold"));
        desk.provider->script(Step::reply(QStringLiteral("Hello world")));
        desk.trigger(Trigger::fixNow);
        ASSERT_EQ(desk.field->text(), QStringLiteral("Hello world")) << c.name;
        desk.desktop.accessibility().setTrusted(c.trusted);
        desk.settings.isPaused.set(c.paused);
        desk.trigger(Trigger::actionMenu, c.choice);
        // A choice passed with the menu trigger matters only when it is undo: shorter still opens
        // the menu, whereas undo opens none and puts "Hello wrold" back.
        EXPECT_EQ(desk.menuRequests.size(), c.menus) << c.name;
        if (c.menus > 0) {
            EXPECT_TRUE(desk.menuRequests[0].wholeField) << c.name;
            // The caret of the focused field: "Hello world" in 7-point characters from x = 100.
            ASSERT_TRUE(desk.menuRequests[0].anchor) << c.name;
            // The caret stands after the last of the 11 characters once the fix is written, so the
            // anchor is due at x = 177.
            EXPECT_NEAR(desk.menuRequests[0].anchor->x(), 100 + 11 * 7, 1) << c.name;
        }
        EXPECT_EQ(desk.field->text(),
                  c.undone ? QStringLiteral("Hello wrold") : QStringLiteral("Hello world"))
            << c.name;
        // Still the one call of the first fix: neither the menu nor undo asks the connection for
        // anything.
        EXPECT_EQ(desk.provider->callCount(), 1u) << c.name;
    }
}

// Trust is looked at before the pause: with both against it, the program asks for onboarding and
// says nothing of being paused. The pause message needs the HUD; with it off the refusal is
// silent.
TEST(FixTrigger, APausedOrUntrustedProgramRefusesFixes) {
    struct Case {
        const char* name;
        bool trusted;
        bool paused;
        bool showHUD;
        std::optional<QString> message;
        int onboarding;
    };
    const Case cases[] = {
        {"paused, HUD on", true, true, true, QStringLiteral("Tazel is paused"), 0},
        {"paused, HUD off", true, true, false, std::nullopt, 0},
        {"untrusted", false, false, true, std::nullopt, 1},
        {"untrusted and paused", false, true, true, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        test::FixDesk desk(QStringLiteral("Hello wrold"));
        desk.desktop.accessibility().setTrusted(c.trusted);
        desk.settings.isPaused.set(c.paused);
        desk.settings.showHUD.set(c.showHUD);
        desk.trigger(Trigger::fixNow);
        EXPECT_EQ(desk.provider->callCount(), 0u) << c.name;
        // A refusal comes before the busy flag is taken, so no change of it is reported.
        EXPECT_TRUE(desk.busyChanges.empty()) << c.name;
        EXPECT_EQ(desk.onboardingRequests, c.onboarding) << c.name;
        const auto message = desk.lastMessage();
        EXPECT_EQ(message.has_value(), c.message.has_value()) << c.name;
        if (message && c.message) {
            EXPECT_EQ(message->text, *c.message) << c.name;
            EXPECT_EQ(message->symbol, QStringLiteral("pause.circle")) << c.name;
            EXPECT_NEAR(desk.messageSeconds(), 1.6, 1e-6) << c.name;
        }
    }
}

TEST(FixTrigger, ASecondTriggerWhileAFixRunsIsIgnoredAndTheFirstFinishes) {
    test::FixDesk desk(QStringLiteral("Hello wrold"));
    desk.provider->script(Step::hold());
    test::LogCapture log;
    desk.coordinator.runFix(Trigger::defaultAction, ActionChoice::fix());
    // Waits until the request has reached the connection, so that the triggers below meet a fix
    // that is surely under way.
    ASSERT_TRUE(test::pumpUntil([&] { return desk.provider->heldCount() == 1; }));
    desk.coordinator.runFix(Trigger::defaultAction, ActionChoice::fix());
    desk.coordinator.runFix(Trigger::fixNow, std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("com.hethan.vossel.app"), QtDebugMsg,
                             u"Ignoring trigger: a fix is already running"));
    ASSERT_TRUE(desk.provider->release(QStringLiteral("Hello world")));
    desk.settle();
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
    // One call even after the first fix has ended: the ignored triggers were dropped, not kept for
    // later.
    EXPECT_EQ(desk.provider->callCount(), 1u);
    EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false}));
}

TEST(FixTrigger, AnotherWritersFlagRefusesFixesAndUndoSilently) {
    test::FixDesk desk(QStringLiteral("Hello wrold"));
    desk.provider->script(Step::reply(QStringLiteral("Hello world")));
    desk.trigger(Trigger::fixNow);
    // Forgets what the first fix showed, so that a state found afterwards could come only from the
    // refused undo or fix.
    desk.hudStates.clear();
    desk.activity.isBusy = true; // the instruction panel, say
    desk.undo();
    desk.trigger(Trigger::fixNow);
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
    EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false}));
    EXPECT_TRUE(desk.hudStates.empty());
    EXPECT_EQ(desk.undoStore.count(), 1);
}

// No reply is released here, so the fix has to end by the cancellation; a timeout would betray
// itself by its message. The working state is checked before the mode changes, since a HUD that
// had never shown anything would otherwise pass for one that was hidden again.
TEST(FixTrigger, ChangingTheWritingModeCancelsTheRunningFix) {
    test::FixDesk desk(QStringLiteral("Hello wrold"));
    desk.provider->script(Step::hold());
    desk.coordinator.runFix(Trigger::fixNow, std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return desk.provider->heldCount() == 1; }));
    ASSERT_EQ(desk.hud.model().state.value().kind, Kind::working);
    desk.settings.writingModes.set(WritingMode::code, test::FixDesk::appID);
    desk.settle();
    EXPECT_TRUE(desk.drive([&] { return desk.hud.model().state.value().kind == Kind::hidden; }, 1s));
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello wrold"));
    // The connection's call learns of the cancellation on its own thread: wait for it to count.
    EXPECT_TRUE(test::pumpUntil([&] { return desk.provider->cancelledCalls() == 1; }));
    EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(desk.activity.isBusy);
    EXPECT_EQ(desk.lastMessage(), std::nullopt);
}

// A pick made while the previous fix still holds the flag runs once the flag is free, looking
// every 50 ms for at most 20 looks.
TEST(FixTrigger, APickWaitsAtMostOneSecondForTheFieldToBeFree) {
    struct Case {
        const char* name;
        Duration released;
        std::optional<Duration> runsAt;
    };
    // The looks fall at 50, 100, 150 ms and so on up to the 20th at 1000 ms. A flag freed at 120
    // ms is seen at 150 ms, one freed at 990 ms at the very last look, and one freed at 1010 ms
    // comes too late, so the pick is dropped.
    const Case cases[] = {
        {"released at 0.12 s", 120ms, 150ms},
        {"released at 0.99 s", 990ms, 1000ms},
        {"released at 1.01 s", 1010ms, std::nullopt},
    };
    for (const auto& c : cases) {
        test::FixDesk desk(QStringLiteral("Hello wrold"));
        desk.provider->script(Step::reply(QStringLiteral("Hello world!")));
        test::LogCapture log;
        desk.activity.isBusy = true;
        const Duration start = desk.clock.uptime();
        desk.coordinator.runWhenIdle(ActionChoice::fix());
        // The condition is never met, so the drive lasts its full time and the flag is freed at
        // the moment the row names.
        desk.drive([] { return false; }, c.released);
        desk.activity.isBusy = false;
        // Ends at the first change the coordinator reports; the flag set and cleared by the test
        // itself does not appear in busyChanges. In the last row nothing comes and the 2 s run
        // out, well past the last look. The time is read before the fix is driven to its end,
        // because it is compared exactly.
        desk.drive([&] { return !desk.busyChanges.empty(); }, 2s);
        const Duration acceptedAt = desk.clock.uptime() - start;
        desk.settle();
        if (c.runsAt) {
            EXPECT_EQ(acceptedAt, *c.runsAt) << c.name;
            ASSERT_EQ(desk.busyChanges.size(), 2u) << c.name;
            EXPECT_EQ(desk.provider->callCount(), 1u) << c.name;
            EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world!")) << c.name;
        } else {
            EXPECT_TRUE(desk.busyChanges.empty()) << c.name;
            EXPECT_EQ(desk.provider->callCount(), 0u) << c.name;
            EXPECT_TRUE(log.anyMessageContains(u"Ignoring trigger: a fix is already running")) << c.name;
        }
    }
}

// With a bare caret the whole text is returned, marked false; with a selection only the selected
// part, so {0, 4} gives "@ask", marked true. A password field gives nothing even when some of it
// is selected.
TEST(FixTrigger, TheFocusedSelectionNeverReadsPasswordFields) {
    struct Case {
        const char* name;
        bool secure;
        std::optional<TextRange> selection;
        std::optional<FixCoordinator::FocusedSelection> expected;
    };
    const QString text = QStringLiteral("@ask what is two plus two");
    const Case cases[] = {
        {"caret", false, TextRange{3, 0}, FixCoordinator::FocusedSelection{false, text}},
        {"selection", false, TextRange{0, 4}, FixCoordinator::FocusedSelection{true, QStringLiteral("@ask")}},
        {"password field with a selection", true, TextRange{0, 4}, std::nullopt},
    };
    for (const auto& c : cases) {
        test::FixDesk desk(text);
        desk.field->setSecure(c.secure);
        desk.field->setSelection(*c.selection);
        EXPECT_EQ(desk.coordinator.focusedSelection(), c.expected) << c.name;
    }
    // No application is in front, the notice of that has been delivered, and the one used before
    // has quit, so nothing is left to read from.
    test::FixDesk desk(text);
    desk.desktop.activate(nullptr);
    desk.desktop.deliverNotifications();
    desk.app->quit();
    EXPECT_EQ(desk.coordinator.focusedSelection(), std::nullopt) << "no target application";
}

} // namespace
} // namespace tazel
