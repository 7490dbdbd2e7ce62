#include "App/InstructionPanel/InstructionInputPanel.h"
#include "App/InstructionPanel/InstructionPanelController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "tests/RealDesktop/ProgramRoad.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

const QString typed = QStringLiteral("see you at the station");
const QString rewritten = QStringLiteral("Can't wait to see you at the station!");

// The instruction panel on the real desktop: right Ctrl held over a field of a GTK or Qt window
// opens it, the panel takes the keyboard, and what the user types goes to the decision service.
class PanelRoadTest : public ProgramRoadTest, public ::testing::WithParamInterface<Field> {
protected:
    void SetUp() override {
        ProgramRoadTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        compose(Switches::withDecisionService());
    }

    InstructionPanelController& panel() { return program->instructionPanel(); }

    // Holds right Ctrl over the field until the panel is up, and waits until it has the keyboard
    // (as a user sees it take the focus).
    void openPanel() {
        ASSERT_TRUE(holdUntil([&] { return panel().isShown(); }));
        ASSERT_TRUE(panelHasTheKeyboard()) << "the panel did not take the keyboard";
    }
    // The X server sends typed keys to the panel (the toolkit's own idea of its focus lags behind
    // the window manager's hand-overs) and its input has the focus.
    bool panelHasTheKeyboard() {
        return pumpUntil([&] {
            return inputFocus() == panel().panel().winId() &&
                   QGuiApplication::focusWindow() == panel().panel().windowHandle() &&
                   QApplication::focusWidget() == panel().panel().input();
        });
    }
};

TEST_P(PanelRoadTest, AnInstructionTypedIntoThePanelRewritesTheField) {
    const Field& field = GetParam();
    serviceAnswers("/v2/instruction", R"({"version":1,"route":"tone","result":{"kind":"edit","text":")" +
                                          rewritten.toUtf8() + R"("}})");
    const AXElement element = prepare(field, typed);
    ASSERT_TRUE(element);

    openPanel();
    EXPECT_TRUE(program->activity().isBusy);
    ASSERT_TRUE(typeWithXTest(QStringLiteral("Sound excited")));
    ASSERT_TRUE(pumpUntil([&] { return panel().panel().input()->text() == QStringLiteral("Sound excited"); }))
        << panel().panel().input()->text().toStdString();
    press(Keys::returnKey);

    TestApplication& app = field.app(*desktop);
    EXPECT_TRUE(pumpUntil([&] { return app.value(QString::fromLatin1(field.name)) == rewritten; }))
        << app.value(QString::fromLatin1(field.name)).value_or(QString()).toStdString();
    ASSERT_TRUE(settles());
    EXPECT_FALSE(panel().panel().isVisible());
    ASSERT_EQ(program->undoStore().count(), 1);
    EXPECT_EQ(program->undoStore().latest()->origin(), UndoEntry::Origin::instruction);
    EXPECT_EQ(selectionOf(element), (TextRange{rewritten.size(), 0}));
    const auto requests = service.requestsTo("/v2/instruction");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].body.contains(R"("instruction":"Sound excited")"))
        << requests[0].body.toStdString();
}

// The answer to a question is shown selected in the panel; Return closes the panel and gives the
// field back the focus with the selection it had (a GTK entry given the focus selects all its text).
TEST_P(PanelRoadTest, AnAnswerIsShownSelectedAndReturnGivesTheFieldBackWithItsSelection) {
    const Field& field = GetParam();
    const QString answer = QStringLiteral("At nine.");
    serviceAnswers("/v2/instruction",
                   R"({"version":1,"route":"question","result":{"kind":"answer","answer":")" +
                       answer.toUtf8() + R"("}})");
    const AXElement element = prepare(field, typed);
    ASSERT_TRUE(element);
    const TextRange word{8, 2}; // "at"
    ASSERT_TRUE(field.select(*desktop, typed, word));
    ASSERT_TRUE(pumpUntil([&] { return selectionOf(element) == word; }));

    openPanel();
    ASSERT_TRUE(typeWithXTest(QStringLiteral("When")));
    ASSERT_TRUE(pumpUntil([&] { return panel().panel().input()->text() == QStringLiteral("When"); }));
    press(Keys::returnKey);
    QLineEdit& input = *panel().panel().input();
    ASSERT_TRUE(pumpUntil([&] { return input.text() == answer && input.selectedText() == answer; }))
        << input.text().toStdString();
    press(Keys::returnKey);

    ASSERT_TRUE(settles());
    EXPECT_FALSE(panel().panel().isVisible());
    EXPECT_EQ(field.app(*desktop).value(QString::fromLatin1(field.name)), typed);
    EXPECT_EQ(selectionOf(element), word);
    EXPECT_TRUE(pumpUntil([&] {
        return desktop->workspace->frontmostProcess() == field.app(*desktop).pid() &&
               element->copyAttributeValue(QStringLiteral("AXFocused")).value.boolean() == true;
    }));
    EXPECT_EQ(program->undoStore().count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Fields, PanelRoadTest, ::testing::ValuesIn(allFields()), fieldTestName);

class PanelActivationTest : public PanelRoadTest {
protected:
    const Field& field = allFields()[1]; // the GTK text view
};

// The window manager hands the keyboard back to the field's application while the panel is up (a
// late notice of its activation, or the restore after a failed write): the panel stays and takes
// the keyboard again, and nothing typed reaches the field.
TEST_F(PanelActivationTest, TheFieldsOwnApplicationComingToTheFrontLeavesThePanelWithTheKeyboard) {
    serviceAnswers("/v2/instruction", R"({"version":1,"route":"tone","result":{"kind":"edit","text":")" +
                                          rewritten.toUtf8() + R"("}})");
    ASSERT_TRUE(prepare(field, typed));
    openPanel();
    ASSERT_TRUE(typeWithXTest(QStringLiteral("Sound")));
    ASSERT_TRUE(pumpUntil([&] { return panel().panel().input()->text() == QStringLiteral("Sound"); }));

    bool activated = false;
    const ObservationTokenPtr activation = desktop->workspace->observeActivation(
        [&](const AppRef& app) { activated = activated || app->processIdentifier() == desktop->gtk->pid(); });
    ASSERT_TRUE(desktop->gtk->present());
    ASSERT_TRUE(pumpUntil([&] { return activated; }));
    ASSERT_TRUE(panel().isShown()) << "the panel closed itself";
    ASSERT_TRUE(panelHasTheKeyboard());
    ASSERT_TRUE(typeWithXTest(QStringLiteral(" excited")));
    ASSERT_TRUE(
        pumpUntil([&] { return panel().panel().input()->text() == QStringLiteral("Sound excited"); }));
    press(Keys::returnKey);

    EXPECT_TRUE(pumpUntil([&] { return desktop->gtk->value(QStringLiteral("view")) == rewritten; }))
        << desktop->gtk->value(QStringLiteral("view")).value_or(QString()).toStdString();
    ASSERT_TRUE(settles());
    ASSERT_EQ(program->undoStore().count(), 1);
    EXPECT_EQ(program->undoStore().latest()->original(), typed);
}

// Another application coming to the front dismisses the panel: what was typed into it stays out
// of the field, and the closed panel takes no further keys.
TEST_F(PanelActivationTest, AnotherApplicationComingToTheFrontDismissesThePanelForGood) {
    ASSERT_TRUE(prepare(field, typed));
    openPanel();
    ASSERT_TRUE(typeWithXTest(QStringLiteral("Sound")));
    ASSERT_TRUE(pumpUntil([&] { return panel().panel().input()->text() == QStringLiteral("Sound"); }));

    ASSERT_TRUE(desktop->qt->present());
    ASSERT_TRUE(pumpUntil([&] { return !panel().isShown(); }));
    ASSERT_TRUE(settles());
    ASSERT_TRUE(pumpUntil([&] { return desktop->workspace->frontmostProcess() == desktop->qt->pid(); }));
    ASSERT_TRUE(typeWithXTest(QStringLiteral(" excited")));
    press(Keys::returnKey);

    pumpMainLoop();
    EXPECT_FALSE(panel().panel().isVisible());
    EXPECT_EQ(panel().panel().input()->text(), QStringLiteral("Sound"));
    EXPECT_EQ(desktop->gtk->value(QStringLiteral("view")), typed);
    EXPECT_TRUE(service.requestsTo("/v2/instruction").empty());
    EXPECT_EQ(program->undoStore().count(), 0);
}

} // namespace

} // namespace tazel::test
