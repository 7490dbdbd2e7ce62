#include "App/Shell/UpdaterController.h"
#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/SimulatedUpdateFramework.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using namespace std::chrono_literals;
using test::SimulatedUpdateFramework;

class UpdatesTest : public ::testing::Test {
protected:
    UpdatesTest() {
        // The user last touched the machine at start-up (uptime 0 on the desktop's clock).
        desktop.noteUserInput();
    }

    UpdaterController& make(UpdateFramework::Configuration configuration = {
                                "https://updates.example/feed.xml", "c2lnbmluZyBrZXk="}) {
        UpdaterController::Services services{
            desktop.keyboard(), desktop.workspace(), clock,
            [this](const UpdateFramework::Configuration& given,
                   UpdateFramework::Delegate&) -> std::unique_ptr<UpdateFramework> {
                madeWith = given;
                auto made = std::make_unique<SimulatedUpdateFramework>();
                framework = made.get();
                return made;
            },
            [this](std::function<void()> restartNow) {
                ++alerts;
                restart = std::move(restartNow);
            }};
        updater = std::make_unique<UpdaterController>(configuration, std::move(services));
        updater->canRestartWhenIdle = [this] { return restartAllowed; };
        return *updater;
    }

    // An update downloaded and offered for installation on quit; returns the framework's answer.
    // The checks' timer starts in the main loop's next turn.
    bool offerUpdate(UpdateFramework::Item item = {QStringLiteral("1.1"), false, false}) {
        const bool takenOver = updater->willInstallUpdateOnQuit(item, [this] { ++installs; });
        test::pumpMainLoop();
        return takenOver;
    }

    // Moves time a second at a time, so that every 15 s check that comes due runs.
    void pass(std::chrono::seconds step) {
        for (auto second = 0s; second < step; ++second) {
            clock.advance(1s);
            test::pumpMainLoop();
        }
    }

    VirtualClock clock{Duration(0)};
    SimulatedDesktop desktop{[this] { return clock.uptimeSeconds(); }};
    std::unique_ptr<UpdaterController> updater;
    SimulatedUpdateFramework* framework = nullptr;
    std::optional<UpdateFramework::Configuration> madeWith;
    bool restartAllowed = true;
    int installs = 0;
    int alerts = 0;
    std::function<void()> restart;
};

TEST_F(UpdatesTest, WithoutAFeedKeyOrFrameworkUpdatesAreOff) {
    struct Row {
        const char* name;
        UpdateFramework::Configuration configuration;
    };
    for (const Row& row :
         {Row{"no feed", {"", "a2V5"}}, Row{"no key", {"https://updates.example/feed.xml", ""}},
          Row{"neither", {}}, Row{"plain HTTP feed", {"http://updates.example/feed.xml", "a2V5"}}}) {
        SCOPED_TRACE(row.name);
        framework = nullptr;
        UpdaterController& controller = make(row.configuration);
        EXPECT_FALSE(controller.hasFramework());
        EXPECT_EQ(framework, nullptr);
        EXPECT_FALSE(controller.canRestart());
        controller.checkForUpdates(); // nothing to ask
        EXPECT_EQ(alerts, 0);
    }

    // A feed and a key, but no framework in this build.
    UpdaterController bare({"https://updates.example/feed.xml", "a2V5"},
                           {desktop.keyboard(), desktop.workspace(), clock, nullptr, nullptr});
    EXPECT_FALSE(bare.hasFramework());

    EXPECT_TRUE(make().hasFramework());
    EXPECT_EQ(madeWith->feedURL, "https://updates.example/feed.xml");
    // The real build brings no feed.
    EXPECT_FALSE(UpdateFramework::Configuration::ofBuild().isComplete());
}

TEST_F(UpdatesTest, InstallsOnceIdleForFiveMinutesAndAllowed) {
    make();
    ASSERT_TRUE(offerUpdate());
    IdleUpdateInstaller& installer = updater->idleInstaller();
    EXPECT_TRUE(installer.isWaiting());
    EXPECT_TRUE(installer.hasTimer());

    pass(285s); // 19 checks, idle 285 s
    EXPECT_EQ(installs, 0);
    restartAllowed = false;
    pass(15s); // idle 300 s, but a restart is not allowed
    EXPECT_EQ(installs, 0);
    restartAllowed = true;
    pass(15s);
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(installer.installationRequested());
    pass(60s); // requested: no second call
    EXPECT_EQ(installs, 1);

    // The quit that the installation starts finds the user back: the request is cleared and the
    // next checks try again once the machine is idle again.
    desktop.userClicks();
    EXPECT_FALSE(installer.restartConditionsHold());
    installer.clearInstallationRequest();
    pass(285s);
    EXPECT_EQ(installs, 1);
    pass(15s);
    EXPECT_EQ(installs, 2);
}

TEST_F(UpdatesTest, IdleTimeCountsFromTheLaterOfInputAndWake) {
    make();
    pass(480s); // eight minutes without input

    struct Row {
        const char* name;
        std::function<void()> wake;
    };
    const Row rows[] = {
        {"machine woke", [this] { desktop.simulateWake(); }},
        {"screens woke", [this] { desktop.simulateScreensWake(); }},
        {"session became active", [this] { desktop.simulateSessionActive(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Ten minutes without input, but a wake two minutes ago: about 120 s of idle time.
        updater->idleInstaller().reset();
        installs = 0;
        ASSERT_TRUE(offerUpdate());
        row.wake();
        desktop.deliverNotifications();
        pass(120s);
        EXPECT_NEAR(updater->idleSeconds(), 120, 0.001);
        EXPECT_EQ(installs, 0);
        pass(180s);
        EXPECT_EQ(installs, 1);
    }
}

TEST_F(UpdatesTest, TakesOverOnlyRoutineUpdatesWithAutomaticDownloads) {
    struct Row {
        const char* name;
        bool checks, downloads;
        UpdateFramework::Item item;
        bool takenOver;
    };
    const Row rows[] = {
        {"routine", true, true, {"1.1", false, false}, true},
        {"automatic downloads off", true, false, {"1.1", false, false}, false},
        {"automatic checks off", false, true, {"1.1", false, false}, false},
        {"critical", true, true, {"1.1", true, false}, false},
        {"information only", true, true, {"1.1", false, true}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        make();
        framework->automaticChecks = row.checks;
        framework->automaticDownloads = row.downloads;
        EXPECT_EQ(offerUpdate(row.item), row.takenOver);
        EXPECT_EQ(updater->idleInstaller().isWaiting(), row.takenOver);
        EXPECT_EQ(updater->idleInstaller().hasTimer(), row.takenOver);
        pass(600s);
        EXPECT_EQ(installs, row.takenOver ? 1 : 0);
        installs = 0;
    }
}

TEST_F(UpdatesTest, CheckWhileAnUpdateWaitsShowsTheAlert) {
    make();
    updater->checkForUpdates();
    EXPECT_EQ(framework->userChecks, 1);
    EXPECT_EQ(alerts, 0);

    ASSERT_TRUE(offerUpdate());
    updater->checkForUpdates();
    EXPECT_EQ(framework->userChecks, 1);
    EXPECT_EQ(alerts, 1);
    // "Later": nothing changes, the installation still waits for idle time.
    EXPECT_TRUE(updater->idleInstaller().isWaiting());
    EXPECT_TRUE(updater->idleInstaller().hasTimer());

    // "Restart Tazel": installs at once and leaves the request clear, so the quit goes through.
    updater->checkForUpdates();
    ASSERT_EQ(alerts, 2);
    restart();
    EXPECT_EQ(installs, 1);
    EXPECT_FALSE(updater->idleInstaller().installationRequested());
    EXPECT_FALSE(updater->idleInstaller().isWaiting());
    EXPECT_FALSE(updater->idleInstaller().hasTimer());
    restart(); // a second press finds nothing waiting
    EXPECT_EQ(installs, 1);

    // While an installation is requested, the user's check does nothing.
    ASSERT_TRUE(offerUpdate());
    pass(300s);
    ASSERT_TRUE(updater->idleInstaller().installationRequested());
    updater->checkForUpdates();
    EXPECT_EQ(alerts, 2);
    EXPECT_EQ(framework->userChecks, 1);

    // An alert answered after the updater is gone does nothing.
    updater->idleInstaller().reset();
    ASSERT_TRUE(offerUpdate());
    updater->checkForUpdates();
    updater.reset();
    restart();
    EXPECT_EQ(installs, 2);
}

TEST_F(UpdatesTest, EndOfCycleOrAbortDropsTheWaitingInstallation) {
    struct Row {
        const char* name;
        std::function<void(UpdaterController&)> callback;
    };
    const Row rows[] = {
        {"end of cycle",
         [](UpdaterController& u) {
             u.didFinishUpdateCycle(UpdateFramework::CheckKind::background, std::nullopt);
         }},
        {"abort",
         [](UpdaterController& u) { u.didAbort(QStringLiteral("The archive's signature is invalid.")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        make();
        ASSERT_TRUE(offerUpdate());
        row.callback(*updater);
        EXPECT_FALSE(updater->idleInstaller().isWaiting());
        EXPECT_FALSE(updater->idleInstaller().hasTimer());
        pass(600s);
        EXPECT_EQ(installs, 0);
    }
}

} // namespace
} // namespace tazel
