#include "App/FixCoordination/ActionBarPresenter.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Engine/Fix/WritingMode.h"
#include "TazelKit/Overlay/ActionBarController.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "tests/Common/QtPrinters.h"
#include "tests/RealDesktop/ProgramRoad.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

const QString typed = QStringLiteral("Teh quick brwon fox jumsp.");
const QString fixed = QStringLiteral("The quick brown fox jumps.");
const QString gtkFields = QStringLiteral("org.tazel.GtkFields");

// The action bar with the classic fix (the decision-service experience off): opened by a triple
// tap (the modes) or a hold, driven by the arrows, Return and Escape, which it takes from the
// field while it shows.
class ActionBarRoadTest : public ProgramRoadTest {
protected:
    void SetUp() override {
        ProgramRoadTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        compose(Switches{});
        anthropicAnswers(fixed);
        element = prepare(field, typed);
        ASSERT_TRUE(element);
    }

    ActionBarController& bar() { return program->actionBar().bar(); }

    const Field& field = allFields()[1]; // the GTK text view
    AXElement element;
};

TEST_F(ActionBarRoadTest, ATripleTapOpensTheModesAndReturnPicksTheSelectedOne) {
    // The double tap's fix waits for its answer until the third tap calls it off.
    const auto never = anthropic.makeGate();
    answerWith({LoopbackHttpServer::Step::waitFor(never)});
    ASSERT_NE(program->settings().writingModes.mode(gtkFields), WritingMode::code);

    tripleTap();
    ASSERT_TRUE(
        pumpUntil([&] { return bar().isVisible() && barItemIndex(QStringLiteral("mode:code")) >= 0; }));
    selectBarItem(QStringLiteral("mode:code"));
    press(Keys::returnKey);

    ASSERT_TRUE(pumpUntil([&] { return !bar().isVisible(); }));
    EXPECT_EQ(program->settings().writingModes.mode(gtkFields), WritingMode::code);
    EXPECT_EQ(awaitHUDMessage(), QStringLiteral("Code for GTK Fields"));
    EXPECT_TRUE(settles());
    EXPECT_EQ(desktop->gtk->value(QStringLiteral("view")), typed);
    EXPECT_EQ(program->undoStore().count(), 0);
}

TEST_F(ActionBarRoadTest, AHoldOpensTheBarAndItsFixWritesTheField) {
    ASSERT_TRUE(holdUntil([&] { return bar().isVisible(); }));
    selectBarItem(QStringLiteral("more"));
    press(Keys::returnKey);
    ASSERT_TRUE(pumpUntil([&] { return barItemIndex(QStringLiteral("fix")) >= 0; }));
    selectBarItem(QStringLiteral("fix"));
    press(Keys::returnKey);

    EXPECT_TRUE(pumpUntil([&] { return desktop->gtk->value(QStringLiteral("view")) == fixed; }))
        << desktop->gtk->value(QStringLiteral("view")).value_or(QString()).toStdString();
    ASSERT_TRUE(settles());
    EXPECT_FALSE(bar().isVisible());
    EXPECT_EQ(program->undoStore().count(), 1);
    EXPECT_EQ(awaitHUDMessage(), QStringLiteral("Fixed"));
    EXPECT_EQ(selectionOf(element), (TextRange{fixed.size(), 0}));
}

TEST_F(ActionBarRoadTest, EscapeClosesTheBarAndTheKeysGoBackToTheField) {
    ASSERT_TRUE(holdUntil([&] { return bar().isVisible(); }));
    press(Keys::down);
    press(Keys::escape);
    ASSERT_TRUE(pumpUntil([&] { return !bar().isVisible(); }));
    ASSERT_TRUE(settles());

    // The field kept its text and its caret, and has the keyboard again.
    ASSERT_TRUE(typeWithXTest(QStringLiteral(" Ok")));
    EXPECT_TRUE(pumpUntil([&] {
        return desktop->gtk->value(QStringLiteral("view")) == typed + QStringLiteral(" Ok");
    })) << desktop->gtk->value(QStringLiteral("view")).value_or(QString()).toStdString();
    EXPECT_EQ(program->undoStore().count(), 0);
    EXPECT_TRUE(anthropic.requestsTo("/v1/messages").empty());
}

} // namespace

} // namespace tazel::test
