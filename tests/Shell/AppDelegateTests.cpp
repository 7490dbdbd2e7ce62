/*
 * Launches the whole composed program on a simulated desktop, clock, defaults and HTTP transport,
 * and checks what the root object decides at launch and while running. A test first stores
 * defaults and desktop state, then launches, then moves simulated time and reads the results
 * through the program's own parts. The order matters, because several of the checked choices are
 * made during the launch. Later tests follow one question, whether the program may restart or quit
 * now, from its separate conditions to an update's installation and to teardown with work still
 * under way.
 */
#include "App/FixCoordination/ActionBarPresenter.h"
#include "App/Onboarding/OnboardingWindowController.h"
#include "App/Shell/AppDelegate.h"
#include "App/Shell/ServicesFix.h"
#include "App/Shell/ServicesProvider.h"
#include "App/Shell/StatusItemController.h"
#include "App/Shell/UpdaterController.h"
#include "TazelKit/Engine/Fix/UndoEntry.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/ComposedProgram.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace tazel {
namespace {

using namespace std::chrono_literals;

// Each test gets its own world, and nothing runs in it before `world.launch()`, so a test can
// prepare stored values and permissions first. Time stands still unless the test advances the
// clock.
class AppDelegateTest : public ::testing::Test {
protected:
    // Moves time a tenth of a second at a time, running what comes due.
    void pass(double seconds) {
        // Adding 0.5 before the cast rounds to the nearest step, so a product that falls just
        // under a whole number loses no step: 2.9 gives 29 steps and 0.1 gives one.
        for (int step = 0; step < static_cast<int>(seconds * 10 + 0.5); ++step) {
            world.clock.advance(100ms);
            // Work that a timer queued runs before the next step, so a timer started by that work
            // counts from the right moment and not from the end of the whole wait.
            test::pumpMainLoop();
        }
    }

    test::ComposedProgram world;
};

TEST_F(AppDelegateTest, RegistersTheRolloutDefaultsWithoutOverridingStoredValues) {
    // The stored value is the opposite of the registered one, so an overriding registration would
    // show. The other keys stay unstored and must read as registered.
    world.defaults->set(ZubExperience::panelKey, PlistValue(false));
    world.launch();
    UserDefaults& defaults = world.defaults.defaults();
    EXPECT_TRUE(defaults.boolForKey(ZubExperience::enabledKey));
    EXPECT_FALSE(defaults.boolForKey(ZubExperience::panelKey));
    EXPECT_TRUE(defaults.boolForKey("enableZubAutomatic"));
    EXPECT_TRUE(defaults.boolForKey("zubAutomaticLive"));
    EXPECT_EQ(defaults.stringForKey("zubAutomaticLiveCeiling"), QStringLiteral("typo"));
    // Registration is not storage.
    EXPECT_FALSE(defaults.persistentValues().contains(ZubExperience::enabledKey));
}

TEST_F(AppDelegateTest, StubLaunchIsAnnouncedAndNeverWarmsUp) {
    // Capturing starts before the launch because the expected lines are written during it.
    test::LogCapture log;
    world.defaults->set("useStubProvider", PlistValue(true));
    AppDelegate& program = world.launch();
    EXPECT_TRUE(program.usesStubProvider());
    EXPECT_EQ(program.connection()->name(), "Stub");
    EXPECT_TRUE(log.contains("com.hethan.vossel.app", QtInfoMsg, u"Stub provider active (useStubProvider)"));
    EXPECT_TRUE(
        log.contains("com.hethan.vossel.app", QtInfoMsg, u"Tazel launched. Hotkey: Double-tap right Ctrl"));
    EXPECT_EQ(program.hud().model().state.value(),
              HUDModel::State::message("Tazel is using the stub provider", QStringLiteral("testtube.2")));
    // The two waits bracket the message's end: it still shows at 2.9 s and is gone by 3.1 s.
    pass(2.9);
    EXPECT_EQ(program.hud().model().state.value().kind, HUDModel::State::Kind::message);
    pass(0.2);
    EXPECT_EQ(program.hud().model().state.value().kind, HUDModel::State::Kind::hidden);
    // The managed connection is the stored choice, yet nothing went out to it.
    EXPECT_TRUE(world.http->requests().empty());
}

TEST_F(AppDelegateTest, HoldTimeFollowsThePanelSwitchAtLaunch) {
    struct Row {
        const char* name;
        std::optional<bool> experience, panel;
        double hold;
    };
    // An empty optional leaves the key unstored, so the registered default counts. Either switch
    // alone is enough for the short hold of 0.3 s; the full second needs both stored off.
    const Row rows[] = {
        {"registered defaults", std::nullopt, std::nullopt, 0.3},
        {"both stored off", false, false, 1.0},
        {"experience only", true, false, 0.3},
        {"panel only", false, true, 0.3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new program for each row keeps one row's stored switches out of the next and gives
        // each row a launch of its own.
        test::ComposedProgram fresh;
        if (row.experience) {
            fresh.defaults->set(ZubExperience::enabledKey, PlistValue(*row.experience));
        }
        if (row.panel) {
            fresh.defaults->set(ZubExperience::panelKey, PlistValue(*row.panel));
        }
        EXPECT_DOUBLE_EQ(fresh.launch().hotkey().menuHoldDuration(), row.hold);
    }
}

TEST_F(AppDelegateTest, DecisionServiceRoadsOnlyWithTheManagedConnection) {
    struct Row {
        const char* name;
        bool experience;
        const char* provider;
        bool stub;
        bool decisionService;
    };
    // The first row meets all three conditions. Each later row changes just one of them, so a
    // wrong result points at the condition that was ignored.
    const Row rows[] = {
        {"managed", true, "managed", false, true},
        {"own key", true, "claude", false, false},
        {"auto", true, "auto", false, false},
        {"on-device", true, "local", false, false},
        {"stub with managed chosen", true, "managed", true, false},
        {"experience off", false, "managed", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ComposedProgram fresh;
        fresh.defaults->set(ZubExperience::enabledKey, PlistValue(row.experience));
        fresh.defaults->set("providerChoice", PlistValue(QString::fromUtf8(row.provider)));
        fresh.defaults->set("useStubProvider", PlistValue(row.stub));
        EXPECT_EQ(fresh.launch().usesDecisionService(), row.decisionService);
    }
}

TEST_F(AppDelegateTest, UntrustedLaunchShowsThePermissionItemAtTheFirstTick) {
    world.desktop.accessibility().setTrusted(false);
    test::LogCapture log;
    AppDelegate& program = world.launch();
    StatusItemController& item = program.statusItem();
    EXPECT_FALSE(item.needsPermission());
    EXPECT_FALSE(item.permissionMenuItem().isVisible());
    // 49 steps end just before the first check of the permission; the single step after them
    // reaches 5.0 s, where the item changes.
    pass(4.9);
    EXPECT_FALSE(item.needsPermission());
    pass(0.1);
    EXPECT_TRUE(item.needsPermission());
    EXPECT_TRUE(item.permissionMenuItem().isVisible());
    EXPECT_EQ(world.statusItemHost.toolTip,
              QString::fromUtf16(u"Tazel \u2014 Accessibility permission needed"));

    // Granted, then revoked: each change is applied once, at the next tick.
    world.desktop.accessibility().setTrusted(true);
    pass(5);
    EXPECT_FALSE(item.needsPermission());
    EXPECT_FALSE(item.permissionMenuItem().isVisible());
    // Two further ticks with the permission unchanged: they must add no second "granted" line to
    // the count below.
    pass(10);
    world.desktop.accessibility().setTrusted(false);
    pass(10);
    EXPECT_TRUE(item.needsPermission());
    // Counts over the whole log since before the launch, so the permission missing from the start
    // must not be reported as a revocation either.
    const auto changes = [&](QStringView word) {
        int count = 0;
        for (const test::LogEntry& entry : log.entries("com.hethan.vossel.app")) {
            count +=
                entry.message.contains(QStringLiteral("Accessibility trust")) && entry.message.contains(word);
        }
        return count;
    };
    EXPECT_EQ(changes(u"granted"), 1);
    EXPECT_EQ(changes(u"revoked"), 1);
}

TEST_F(AppDelegateTest, CompletedOnboardingWithoutTrustIsLogged) {
    world.defaults->set("hasCompletedOnboarding", PlistValue(true));
    world.desktop.accessibility().setTrusted(false);
    test::LogCapture log;
    world.launch();
    EXPECT_TRUE(
        log.anyMessageContains(u"Accessibility trust missing after onboarding; likely a re-signed build."));
}

TEST_F(AppDelegateTest, PauseItemTogglesTheSettingAndTheItem) {
    AppDelegate& program = world.launch();
    StatusItemController& item = program.statusItem();
    item.pauseMenuItem().trigger();
    EXPECT_TRUE(program.settings().isPaused.value());
    EXPECT_EQ(item.pauseMenuItem().text(), "Resume Tazel");
    EXPECT_EQ(world.statusItemHost.toolTip, QString::fromUtf16(u"Tazel \u2014 Paused"));
    item.pauseMenuItem().trigger();
    EXPECT_FALSE(program.settings().isPaused.value());
    EXPECT_EQ(item.pauseMenuItem().text(), "Pause Tazel");
}

TEST_F(AppDelegateTest, FrontApplicationDrivesTheNeverTouchItemAndModeLine) {
    world.defaults->set(ZubExperience::enabledKey, PlistValue(false));
    const auto mail = world.desktop.addApp(QStringLiteral("com.apple.mail"), QStringLiteral("Mail"));
    AppDelegate& program = world.launch();
    // The mode is stored before Mail comes to the front, so the activation alone has to bring it
    // into the tooltip and the menu.
    program.settings().writingModes.set(WritingMode::write, "com.apple.mail");
    world.desktop.activate(mail);
    world.desktop.deliverNotifications();
    test::pumpMainLoop();
    StatusItemController& item = program.statusItem();
    EXPECT_EQ(world.statusItemHost.toolTip, QString::fromUtf16(u"Tazel \u00B7 Write for Mail"));
    EXPECT_EQ(item.defaultActionMenuItem().text(), "Use Write");
    EXPECT_EQ(item.appMenuItem().text(), "Never touch Mail");
    item.appMenuItem().trigger();
    EXPECT_EQ(program.policies().policy("com.apple.mail"), AppPolicy::disabled);
    EXPECT_TRUE(item.appMenuItem().isChecked());
}

// The user's text enters the log only while the program's own defaults say "verboseLogging".
TEST_F(AppDelegateTest, TheServicesTextIsLoggedOnlyWithTheVerboseSwitchOfTheProgramsDefaults) {
    world.defaults->set("useStubProvider", PlistValue(true));
    AppDelegate& program = world.launch();
    // One running program sees the switch go off, on and off again, so the value has to be read
    // for each fix and not once at launch.
    for (const bool verbose : {false, true, false}) {
        world.defaults->set("verboseLogging", PlistValue(verbose));
        // A new capture for each pass keeps the text logged in the verbose pass out of the last
        // one.
        test::LogCapture log;
        std::optional<ServicesProvider::Answer> answer;
        program.servicesProvider().fixText("Private words", [&](const auto& given) { answer = given; });
        ASSERT_TRUE(test::pumpUntil([&] {
            // The stub's answer waits on the simulated clock, so polling without moving time would
            // never see it.
            world.clock.advance(10ms);
            return answer.has_value();
        }));
        EXPECT_EQ(log.anyMessageContains(u"Private words"), verbose) << "verbose " << verbose;
    }
}

TEST_F(AppDelegateTest, EachIdleRestartConditionAloneHoldsTheRestart) {
    world.defaults->set("useStubProvider", PlistValue(true));
    AppDelegate& program = world.launch();
    // The starting point must allow a restart. Each block below then sets one condition, sees it
    // refuse, clears it and sees the permission return, which leaves nothing over for the next
    // block.
    ASSERT_TRUE(program.canRestartWhenIdle());

    program.activity().isBusy = true;
    EXPECT_FALSE(program.canRestartWhenIdle());
    program.activity().isBusy = false;

    // A Services fix in flight (the stub answers after 0.05 s).
    std::optional<ServicesProvider::Answer> answer;
    program.servicesProvider().fixText("Some text to fix", [&](const auto& given) { answer = given; });
    // The clock is not moved here, so the stub cannot answer yet and the fix stays in flight for
    // the check.
    ASSERT_TRUE(test::pumpUntil([&] { return program.servicesFix().fixesInFlight() == 1; }));
    EXPECT_FALSE(program.canRestartWhenIdle());
    // The engine's work may hop threads: keep time moving until the answer is in.
    ASSERT_TRUE(test::pumpUntil([&] {
        world.clock.advance(10ms);
        return answer.has_value();
    }));
    EXPECT_TRUE(answer->text.has_value()) << answer->error.toStdString();
    test::pumpMainLoop();
    EXPECT_TRUE(program.canRestartWhenIdle());

    // Any undo entry younger than 600 s.
    program.undoStore().push(UndoEntry(QStringLiteral("a"), QStringLiteral("b"), TextCapture{},
                                       world.clock.wallNow(), false, UndoEntry::Origin::legacy));
    EXPECT_FALSE(program.canRestartWhenIdle());
    // The entry carries the simulated wall time, so advancing the clock ages it: 601 s is just
    // past the limit.
    world.clock.advance(601s);
    EXPECT_TRUE(program.canRestartWhenIdle());

    program.statusItem().menu().popup(QPoint(10, 10));
    EXPECT_FALSE(program.canRestartWhenIdle());
    program.statusItem().menu().hide();
    EXPECT_TRUE(program.canRestartWhenIdle());

    program.coordinator().onShowActionMenu(QRectF(100, 100, 2, 16), false);
    // Makes sure the bar really opened; otherwise the refusal below could not be put down to it.
    ASSERT_TRUE(program.actionBar().bar().isVisible());
    EXPECT_FALSE(program.canRestartWhenIdle());
    program.actionBar().closeAndForget();
    EXPECT_TRUE(program.canRestartWhenIdle());

    // One of the program's windows (here onboarding's) is up.
    program.statusItem().onReplayOnboarding();
    EXPECT_FALSE(program.canRestartWhenIdle());
    program.onboarding().window()->close();
    EXPECT_TRUE(program.canRestartWhenIdle());
}

TEST_F(AppDelegateTest, OnlyTheIdleInstallersOwnQuitIsHeldBack) {
    AppDelegate& program = world.launch();
    UpdaterController& updater = program.updater();
    ASSERT_TRUE(updater.hasFramework());
    // Captured by reference, so the test can change the user's behaviour between the first
    // installation attempt and the second.
    bool userReturns = true;
    int installs = 0;
    int terminated = 0;
    // The installation ends the program: its quit asks the root again.
    ASSERT_TRUE(updater.willInstallUpdateOnQuit({"1.1", false, false}, [&] {
        ++installs;
        if (userReturns) {
            world.desktop.userClicks(); // the user touches the machine just as the quit comes
        }
        // Adds one only when the quit is granted. The first attempt leaves 0, because the click
        // has just ended the idle time; the second makes it 1.
        terminated += program.shouldTerminate();
    }));
    test::pumpMainLoop();

    // The user's own quit from the menu while the update merely waits terminates at once.
    for (QAction* action : program.statusItem().menu().actions()) {
        if (action->text() == QStringLiteral("Quit Tazel")) {
            action->trigger();
        }
    }
    // This counts quits that reached the desktop through the menu, apart from `terminated`, which
    // counts the answers given to the installer.
    EXPECT_EQ(world.terminations, 1);

    // Long enough for the idle installer to make one attempt. After the refusal it must drop its
    // request and go on waiting, or the second attempt would never come.
    pass(300);
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(terminated, 0);
    EXPECT_FALSE(updater.idleInstaller().installationRequested());
    EXPECT_TRUE(updater.idleInstaller().isWaiting());
    // Retried once the machine has been idle long enough again.
    userReturns = false;
    pass(300);
    EXPECT_EQ(installs, 2);
    EXPECT_EQ(terminated, 1);
}

TEST_F(AppDelegateTest, QuitIsHeldBackWhenARestartIsNoLongerAllowed) {
    AppDelegate& program = world.launch();
    UpdaterController& updater = program.updater();
    int terminated = 0;
    ASSERT_TRUE(updater.willInstallUpdateOnQuit({"1.1", false, false}, [&] {
        // A fix was written in the meantime: its undo entry must not be lost to a restart.
        program.undoStore().push(UndoEntry(QStringLiteral("a"), QStringLiteral("b"), TextCapture{},
                                           world.clock.wallNow(), false, UndoEntry::Origin::legacy));
        // The entry is pushed inside the installation, after the idle check has already let it
        // begin, so only the question asked at the quit can still stop it. An entry this new is
        // far below the 600 s limit.
        terminated += program.shouldTerminate();
    }));
    test::pumpMainLoop();
    pass(300);
    EXPECT_EQ(terminated, 0);
    EXPECT_FALSE(updater.idleInstaller().installationRequested());
    EXPECT_TRUE(updater.idleInstaller().isWaiting());
}

TEST_F(AppDelegateTest, TeardownWithAServicesFixInFlightIsClean) {
    world.defaults->set("useStubProvider", PlistValue(true));
    AppDelegate& program = world.launch();
    bool answered = false;
    program.servicesProvider().fixText("Some text to fix", [&](const auto&) { answered = true; });
    // Time stands still while waiting, so the fix is surely unanswered when the program is
    // destroyed.
    ASSERT_TRUE(test::pumpUntil([&] { return program.servicesFix().fixesInFlight() == 1; }));
    // `program` refers to the destroyed object from here on; only `world` and the test's own
    // variables may be used.
    world.program.reset();
    // Goes well past the stub's 0.05 s, so an answer that outlived the program would arrive now
    // and set `answered`.
    pass(1);
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace tazel
