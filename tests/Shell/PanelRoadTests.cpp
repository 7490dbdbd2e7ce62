#include "App/InstructionPanel/InstructionPanelController.h"
#include "App/Shell/AppDelegate.h"
#include "App/Shell/StatusItemController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Shell/RoadTest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Reply = test::FakeHttpTransport::Reply;

const QString rewritten = QStringLiteral("I believe the meeting is tomorrow!");

// The managed service: the installation registers and every instruction comes back as an edit of
// the whole field.
class PanelRoadTest : public test::RoadTest {
public:
    PanelRoadTest() {
        world.http->setHandler([this](const HttpRequest& request) {
            const QString path = request.url.path();
            if (path == QStringLiteral("/v1/installations")) {
                return Reply::ok("");
            }
            if (path == QStringLiteral("/v2/instruction")) {
                ++instructions;
                return Reply::ok(R"({"version":1,"route":"tone","result":{"kind":"edit","text":")" +
                                     rewritten.toUtf8() + R"("}})",
                                 {{"Content-Type", "application/json"}});
            }
            return Reply::status(404);
        });
    }

    // The window manager gives the program the focus with its panel.
    void programInFront() {
        world.desktop.activate(world.desktop.app(world.desktop.workspace().currentProcessId()));
        world.desktop.deliverNotifications();
        test::pumpMainLoop();
    }
    void type(InstructionPanelController& panel, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(panel.panel().input(), &key);
        }
    }
    void pressReturn(InstructionPanelController& panel) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(panel.panel().input(), &key);
    }

    int instructions = 0;
};

// Hold right Ctrl, type what to do, press Return: the field is rewritten with an undo entry and
// the panel is gone.
TEST_F(PanelRoadTest, AHeldKeyOpensThePanelAndAnInstructionRewritesTheField) {
    AppDelegate& program = world.launch();
    ASSERT_TRUE(program.usesDecisionService());
    InstructionPanelController& panel = program.instructionPanel();

    hold(0.5);
    ASSERT_TRUE(panel.isShown());
    EXPECT_TRUE(program.activity().isBusy);
    programInFront();

    type(panel, QStringLiteral("Sound excited"));
    pressReturn(panel);
    ASSERT_TRUE(settle([&] { return panel.target() == nullptr; }));
    EXPECT_EQ(instructions, 1);
    EXPECT_EQ(field->text(), rewritten);
    EXPECT_FALSE(program.activity().isBusy);
    EXPECT_FALSE(panel.panel().isVisible());
    ASSERT_EQ(program.undoStore().count(), 1);
    EXPECT_EQ(program.undoStore().latest()->origin(), UndoEntry::Origin::instruction);
}

// The status menu's fix item opens the panel too; a change of the settings closes it and leaves
// the field alone.
TEST_F(PanelRoadTest, TheMenuOpensThePanelAndASettingsChangeClosesIt) {
    AppDelegate& program = world.launch();
    InstructionPanelController& panel = program.instructionPanel();
    program.statusItem().onFixNow();
    ASSERT_TRUE(panel.isShown());
    programInFront();

    test::LogCapture log;
    program.settings().showHUD.set(!program.settings().showHUD.value());
    ASSERT_TRUE(settle([&] { return panel.target() == nullptr; }));
    EXPECT_TRUE(log.contains("com.hethan.vossel.overlay", QtInfoMsg,
                             u"Instruction panel cancelled by settings notification"));
    EXPECT_FALSE(program.activity().isBusy);
    EXPECT_EQ(field->text(), test::misspelt);
    EXPECT_EQ(instructions, 0);
}

} // namespace
} // namespace tazel
