#include "App/Onboarding/OnboardingModel.h"
#include "App/Onboarding/OnboardingTryItPage.h"
#include "App/Onboarding/OnboardingView.h"
#include "App/Onboarding/OnboardingWindowController.h"
#include "App/Shell/ServicesBusEndpoint.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Overlay/TazelButton.h"
#include "tests/RealDesktop/ProgramRoad.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <QDBusConnection>
#include <QPlainTextEdit>
#include <QProcess>

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

const QString misspelt = QStringLiteral("I beleive teh meeting is tommorow.");

// Clicks the middle of a widget through XTest, once it shows on the screen.
bool clickOn(const QWidget& widget) {
    if (!pumpUntil([&] { return widget.isVisible(); })) {
        return false;
    }
    const QPoint center = widget.mapToGlobal(widget.rect().center());
    return clickWithXTest(center.x(), center.y());
}

// The first run of this build as it comes (no service, no key): onboarding's window opens at
// launch on its try-it page, and the gesture there fixes the page's own example with the local
// tools and says what they did. The user then types a text of their own and tries again;
// Continue goes on, after which the gesture belongs to the user's fields again.
TEST_F(ProgramRoadTest, OnboardingsTryItPageFixesWithTheLocalTools) {
    Switches switches = Switches::builtDefaults();
    switches.firstRun = true;
    compose(switches);
    OnboardingWindowController& onboarding = program->onboarding();
    ASSERT_TRUE(pumpUntil([&] { return onboarding.wantsHotkey(); }))
        << "onboarding did not take the keyboard";
    const std::shared_ptr<OnboardingModel> model = onboarding.model();
    OnboardingTryItPage& page = *onboarding.window()->findChild<OnboardingTryItPage*>();
    ASSERT_TRUE(pumpUntil([&] { return page.editor()->hasFocus(); }));

    // The example as the page offers it.
    ASSERT_EQ(page.editor()->toPlainText(), OnboardingModel::localToolsExample);
    doubleTap();
    ASSERT_TRUE(
        pumpUntil([&] { return model->tryItStatus().kind == OnboardingModel::TryItStatus::Kind::message; }));
    EXPECT_EQ(model->tryItStatus(), OnboardingModel::TryItStatus::message(
                                        QStringLiteral("Fixed spelling, on this computer."), true));
    EXPECT_EQ(model->tryItText(), QStringLiteral("running late, see you at the cafe?"));
    EXPECT_TRUE(pumpUntil([&] {
        return page.editor()->toPlainText() == QStringLiteral("running late, see you at the cafe?");
    })) << page.editor()->toPlainText().toStdString();

    // The user replaces the example with a text of their own and tries the gesture.
    constexpr quint32 controlL = 0xffe3;
    constexpr quint32 a = 0x61;
    ASSERT_TRUE(pressWithXTest({{controlL, true}, {a, true}, {a, false}, {controlL, false}}));
    ASSERT_TRUE(typeWithXTest(misspelt));
    ASSERT_TRUE(pumpUntil([&] { return model->tryItText() == misspelt; }))
        << model->tryItText().toStdString();
    doubleTap();

    ASSERT_TRUE(
        pumpUntil([&] { return model->tryItStatus().kind == OnboardingModel::TryItStatus::Kind::message; }));
    EXPECT_TRUE(model->tryItStatus().success);
    EXPECT_EQ(model->tryItStatus().text, QStringLiteral("Fixed spelling, on this computer."));
    EXPECT_EQ(model->tryItText(), QStringLiteral("I believe the meeting is tomorrow."));
    // The page's editor shows the written text once its own main loop has taken the write.
    EXPECT_TRUE(pumpUntil([&] {
        return page.editor()->toPlainText() == QStringLiteral("I believe the meeting is tomorrow.");
    })) << page.editor()->toPlainText().toStdString();
    EXPECT_TRUE(anthropic.requestsTo("/v1/messages").empty());
    ASSERT_TRUE(clickOn(*page.continueButton()));

    ASSERT_TRUE(pumpUntil([&] { return model->step() != OnboardingModel::Step::tryIt; }));
    EXPECT_TRUE(pumpUntil([&] { return !onboarding.wantsHotkey(); }));
    EXPECT_EQ(program->undoStore().count(), 0);
    EXPECT_FALSE(program->activity().isBusy);
}

// The Services entry: another application asks over the session bus for a text to be fixed and
// gets the fixed text back.
TEST_F(ProgramRoadTest, TheServicesEntryFixesATextSentOverTheSessionBus) {
    compose(Switches{});
    anthropicAnswers(QStringLiteral("I believe the meeting is tomorrow."));
    QProcess caller;
    caller.start(QStringLiteral("gdbus"),
                 {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                  QDBusConnection::sessionBus().baseService(), QStringLiteral("--object-path"),
                  ServicesBusEndpoint::objectPath, QStringLiteral("--method"),
                  ServicesBusEndpoint::interfaceName + QStringLiteral(".FixText"), misspelt});
    ASSERT_TRUE(caller.waitForStarted());
    ASSERT_TRUE(pumpUntil([&] { return caller.state() == QProcess::NotRunning; }));

    EXPECT_EQ(caller.exitCode(), 0) << caller.readAllStandardError().toStdString();
    EXPECT_EQ(caller.readAllStandardOutput().trimmed(),
              QByteArray("('I believe the meeting is tomorrow.',)"));
    const auto requests = anthropic.requestsTo("/v1/messages");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].body.contains("tommorow"));
    EXPECT_TRUE(settles());
    EXPECT_EQ(program->undoStore().count(), 0);
}

} // namespace

} // namespace tazel::test
