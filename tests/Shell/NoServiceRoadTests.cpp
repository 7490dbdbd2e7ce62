#include "App/AlwaysOn/AlwaysOnCoordinator.h"
#include "App/Onboarding/OnboardingModel.h"
#include "App/Onboarding/OnboardingTryItPage.h"
#include "App/Onboarding/OnboardingView.h"
#include "App/Onboarding/OnboardingWindowController.h"
#include "App/Shell/AppDelegate.h"
#include "App/Shell/StatusItemController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "TazelKit/Providers/BetaAccessStore.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Shell/RoadTest.h"

#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

namespace tazel {
namespace {

using test::corrected;
using test::misspelt;

// A build without the managed service (no address), as a new user finds it: no connection chosen,
// no key, nothing of the decision service switched on by hand.
class NoServiceRoadTest : public test::RoadTest {
public:
    NoServiceRoadTest() {
        world.managedServiceURL = QUrl();
        world.defaults->remove(QStringLiteral("providerChoice"));
    }
};

TEST_F(NoServiceRoadTest, SendsNothingAnywhereAndFixesWithTheLocalToolsFromTheFirstDoubleTap) {
    AppDelegate& program = world.launch();
    EXPECT_FALSE(program.offersManagedService());
    EXPECT_EQ(program.settings().providerChoice.value(), ProviderChoice::local);
    // The decision-service switches are registered off: the classic roads and hold time.
    const UserDefaults& defaults = world.defaults.defaults();
    EXPECT_FALSE(ZubExperience::isEnabled(defaults));
    EXPECT_FALSE(ZubExperience::panelEnabled(defaults));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("enableZubAutomatic")));
    EXPECT_FALSE(program.usesDecisionService());
    EXPECT_FALSE(program.usesInstructionPanel());
    EXPECT_EQ(program.hotkey().menuHoldDuration(), 1.0);
    EXPECT_EQ(program.statusItem().menu().actions().at(2)->text(), QStringLiteral("Text actions"));

    doubleTap();
    ASSERT_TRUE(settle([&] { return field->text() == corrected; })) << field->text().toStdString();
    EXPECT_EQ(program.undoStore().count(), 1);

    // Typing and pausing, warming the connection, asking for the allowance: still nothing leaves.
    field->typeText(QStringLiteral(" See you tehre."));
    world.desktop.deliverNotifications();
    wait(5.0);
    program.warmUp();
    wait(1.0);
    EXPECT_EQ(world.http->requestCount(), 0);
    // The managed service's credential was never made or read.
    EXPECT_EQ(world.keychain->item(QStringLiteral("com.hethan.vossel"),
                                   QString::fromLatin1(BetaAccessStore::credentialAccount)),
              std::nullopt);
}

// Always-on checking with the local tools: a correct sentence is checked, found clean and left
// alone, without a failure in the log at the pause.
TEST_F(NoServiceRoadTest, AlwaysOnFindsACorrectSentenceCleanWithoutAFailure) {
    world.defaults->set("alwaysOn", PlistValue(true));
    world.defaults->set("alwaysOnMode", PlistValue(AlwaysOnMode(AlwaysOnMode::suggest).rawValue()));
    field->setText(QString());
    field->setSelection({0, 0});
    test::LogCapture log;
    AppDelegate& program = world.launch();
    ASSERT_TRUE(program.alwaysOn().watcher().isRunning());
    const QString typed = QStringLiteral("The weather is nice today. ");
    for (const QChar c : typed) {
        world.desktop.userTypes(QString(c));
        wait(0.05);
    }
    wait(1.0);
    ASSERT_TRUE(settle([&] { return log.anyMessageContains(u"Check finished"); }));
    EXPECT_TRUE(log.anyMessageContains(u"unchanged"));
    EXPECT_FALSE(log.anyMessageContains(u"Always-on check failed"));
    EXPECT_FALSE(program.alwaysOn().pill().isVisible());
    EXPECT_EQ(field->text(), typed);
    EXPECT_EQ(world.http->requestCount(), 0);
}

// A choice of "managed" left by a build that had the service reads as the local tools here.
TEST_F(NoServiceRoadTest, AStoredManagedChoiceReadsAsTheLocalTools) {
    world.defaults->set(QStringLiteral("providerChoice"), PlistValue(QStringLiteral("managed")));
    AppDelegate& program = world.launch();
    EXPECT_EQ(program.settings().providerChoice.value(), ProviderChoice::local);
    EXPECT_FALSE(program.usesDecisionService());
    doubleTap();
    ASSERT_TRUE(settle([&] { return field->text() == corrected; })) << field->text().toStdString();
    EXPECT_EQ(world.http->requestCount(), 0);
}

// The first run's try-it: the local tools fix the example, or find it fine, and the note says
// the text stays here.
TEST_F(NoServiceRoadTest, OnboardingTriesTheExampleWithTheLocalTools) {
    world.defaults->remove(QStringLiteral("hasCompletedOnboarding"));
    AppDelegate& program = world.launch();
    OnboardingWindowController& onboarding = program.onboarding();
    ASSERT_TRUE(onboarding.window() && onboarding.window()->isVisible());
    const std::shared_ptr<OnboardingModel> model = onboarding.model();
    EXPECT_EQ(onboarding.window()->content()->tryItPage()->dataUseNote()->text(),
              u"This text stays on this computer: Tazel’s local tools fix its spelling."_qs);
    // The page's own example is one the local tools mend, and the done page will say what the
    // double tap does with them.
    EXPECT_EQ(model->tryItText(), OnboardingModel::localToolsExample);
    EXPECT_EQ(model->completionInstruction(),
              u"Double-tap right Ctrl to fix spelling with the local tools."_qs);

    struct Case {
        QString example, result, status;
    };
    for (const Case& c :
         {Case{OnboardingModel::localToolsExample, u"running late, see you at the cafe?"_qs,
               u"Fixed spelling, on this computer."_qs},
          Case{misspelt, corrected, u"Fixed spelling, on this computer."_qs},
          Case{u"See you at noon."_qs, u"See you at noon."_qs, u"Already ready to send."_qs}}) {
        SCOPED_TRACE(c.example.toStdString());
        model->userEditedExample(c.example);
        model->runTryIt();
        ASSERT_TRUE(
            settle([&] { return model->tryItStatus().kind == OnboardingModel::TryItStatus::Kind::message; }));
        EXPECT_EQ(model->tryItStatus(), OnboardingModel::TryItStatus::message(c.status, true));
        EXPECT_EQ(model->tryItText(), c.result);
        EXPECT_TRUE(model->hasTried());
    }
    EXPECT_EQ(world.http->requestCount(), 0);
}

} // namespace
} // namespace tazel
