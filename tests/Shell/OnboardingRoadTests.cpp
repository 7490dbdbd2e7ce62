#include "App/Onboarding/OnboardingModel.h"
#include "App/Onboarding/OnboardingWindowController.h"
#include "App/SettingsWindow/SettingsNavigation.h"
#include "App/SettingsWindow/SettingsWindowController.h"
#include "App/SettingsWindow/TazelHelpView.h"
#include "App/Shell/AppDelegate.h"
#include "App/Shell/StatusItemController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Shell/RoadTest.h"

#include <QAbstractButton>

namespace tazel {
namespace {

using test::corrected;
using test::misspelt;
using test::RoadTest;

const QString reSignedLine = QStringLiteral("Accessibility trust missing after onboarding");

bool isShown(const AppDelegate& program) {
    const OnboardingWindow* window = program.onboarding().window();
    return window && window->isVisible();
}

TEST_F(RoadTest, OnboardingAtLaunchFollowsCompletionAndTrust) {
    struct Row {
        const char* name;
        bool completed, trusted;
        bool shown, logged;
    };
    const Row rows[] = {
        {"returning user", true, true, false, false},
        {"re-signed build", true, false, true, true},
        {"first run", false, true, true, false},
        {"first run without trust", false, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ComposedProgram world;
        world.defaults->set("hasCompletedOnboarding", PlistValue(row.completed));
        world.desktop.accessibility().setTrusted(row.trusted);
        test::LogCapture log;
        AppDelegate& program = world.launch();
        EXPECT_EQ(isShown(program), row.shown);
        EXPECT_EQ(log.anyMessageContains(reSignedLine), row.logged);
        if (row.shown) {
            // Shown as a first run, not a replay: the stored progress decides the step.
            ASSERT_TRUE(program.onboarding().model());
            EXPECT_FALSE(program.onboarding().model()->replay());
        }
    }
}

TEST_F(RoadTest, FirstRunTriesTheExampleWithTheGestureAndShiftUndoesIt) {
    world.defaults->remove("hasCompletedOnboarding");
    world.defaults->set("useStubProvider", PlistValue(true));
    AppDelegate& program = world.launch();
    ASSERT_TRUE(isShown(program));
    OnboardingWindowController& onboarding = program.onboarding();
    ASSERT_TRUE(test::pumpUntil([&] { return onboarding.wantsHotkey(); }));
    const std::shared_ptr<OnboardingModel> model = onboarding.model();
    model->userEditedExample(misspelt);

    doubleTap();
    ASSERT_TRUE(settle([&] { return model->tryItText() == corrected; })) << model->tryItText().toStdString();
    EXPECT_TRUE(model->canUndo());
    // The gesture belonged to the try: the field in front was not touched.
    EXPECT_EQ(field->text(), misspelt);
    EXPECT_EQ(program.undoStore().count(), 0);

    doubleTap(EventFlag::shift);
    EXPECT_EQ(model->tryItText(), misspelt);
    EXPECT_EQ(field->text(), misspelt);
}

TEST_F(RoadTest, TheGesturesGoBackToTheFieldOnceOnboardingIsNotTheKeyWindow) {
    world.defaults->remove("hasCompletedOnboarding");
    world.defaults->set("useStubProvider", PlistValue(true));
    AppDelegate& program = world.launch();
    ASSERT_TRUE(isShown(program));
    program.onboarding().window()->close();
    test::pumpMainLoop();
    EXPECT_FALSE(program.onboarding().wantsHotkey());
    doubleTap();
    EXPECT_TRUE(settle([&] { return field->text() == corrected; })) << field->text().toStdString();
}

TEST_F(RoadTest, UsingAnOwnKeyClosesOnboardingAndOpensTheAdvancedSettings) {
    world.defaults->remove("hasCompletedOnboarding");
    AppDelegate& program = world.launch();
    ASSERT_TRUE(isShown(program));
    ASSERT_EQ(program.settings().providerChoice.value(), ProviderChoice::managed);
    program.onboarding().model()->onOpenConnection();
    test::pumpMainLoop();
    EXPECT_FALSE(isShown(program));
    EXPECT_EQ(program.settings().providerChoice.value(), ProviderChoice::claude);
    SettingsWindowController& settings = program.settingsWindow();
    ASSERT_TRUE(settings.window() && settings.window()->isVisible());
    EXPECT_EQ(settings.navigation().selectedTab.value(), SettingsTab::provider);
}

TEST_F(RoadTest, TryTazelAndTheHelpWindowReplayTheIntroduction) {
    struct Row {
        const char* name;
        std::function<void(AppDelegate&)> ask;
    };
    const Row rows[] = {
        {"status menu", [](AppDelegate& program) { program.statusItem().onReplayOnboarding(); }},
        {"help window",
         [](AppDelegate& program) {
             program.settingsWindow().showHelp();
             program.settingsWindow().helpView()->replayButton()->click();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ComposedProgram world;
        AppDelegate& program = world.launch();
        ASSERT_FALSE(isShown(program));
        row.ask(program);
        test::pumpMainLoop();
        ASSERT_TRUE(isShown(program));
        ASSERT_TRUE(program.onboarding().model());
        EXPECT_TRUE(program.onboarding().model()->replay());
        EXPECT_EQ(program.onboarding().model()->step(), OnboardingModel::Step::tryIt);
    }
}

TEST_F(RoadTest, AFixWithoutTrustShowsOnboarding) {
    world.defaults->set("useStubProvider", PlistValue(true));
    AppDelegate& program = world.launch();
    ASSERT_FALSE(isShown(program));
    world.desktop.accessibility().setTrusted(false);
    doubleTap();
    ASSERT_TRUE(settle([&] { return isShown(program); }));
    EXPECT_FALSE(program.onboarding().model()->replay());
    EXPECT_EQ(field->text(), misspelt);
}

TEST_F(RoadTest, AFixWithoutAKeyOpensTheAdvancedSettings) {
    world.defaults->set("providerChoice", PlistValue(QStringLiteral("claude")));
    AppDelegate& program = world.launch();
    ASSERT_FALSE(program.settings().hasAPIKey().value());
    doubleTap();
    SettingsWindowController& settings = program.settingsWindow();
    ASSERT_TRUE(settle([&] { return settings.window() && settings.window()->isVisible(); }));
    EXPECT_EQ(settings.navigation().selectedTab.value(), SettingsTab::provider);
    EXPECT_EQ(field->text(), misspelt);
}

} // namespace
} // namespace tazel
