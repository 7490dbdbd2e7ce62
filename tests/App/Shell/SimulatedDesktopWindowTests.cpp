#include "App/Shell/SimulatedDesktopWindow.h"
#include "Platform/Simulated/SimulatedApp.h"
#include "Platform/Simulated/SimulatedTextElement.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "TazelKit/Overlay/ActionBarController.h"
#include "TazelKit/Overlay/ScreenLookup.h"
#include "TazelKit/TextAccess/CaretAnchor.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/OverlayFakes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace tazel {
namespace {

struct SimulatedWindowFixture : ::testing::Test {
    SimulatedDesktop desktop;
    SimulatedDesktopWindow window{desktop, nullptr, true};
    QPlainTextEdit* editor = nullptr;

    SimulatedWindowFixture() {
        desktop.addSelf();
        window.move(40, 30);
        window.show();
        test::pumpMainLoop();
        editor = window.findChildren<QPlainTextEdit*>().front();
        // The user clicks into the first field: its application comes to the front.
        QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(editor, &focus);
    }
    std::shared_ptr<SimulatedTextElement> field() const { return desktop.frontmost()->focusedTextElement(); }
    void placeCaret(int position) const {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(position);
        editor->setTextCursor(cursor);
    }
    // Types one key into the field.
    void type(int key, const QString& text = {}) const {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &release);
    }
};

// The field reports its text's bounds as an application does (origin top left), so the caret
// anchor the program finds lies at the editor's caret on the real screen: the overlays appear
// beside it, not mirrored to the other half of the screen.
TEST_F(SimulatedWindowFixture, TheCaretAnchorLiesAtTheEditorsCaret) {
    ASSERT_TRUE(field());
    placeCaret(5);
    test::pumpMainLoop();
    ASSERT_EQ(field()->selection(), (TextRange{5, 0}));
    const auto caret = CaretAnchor::rect(field()->handle(), std::nullopt, desktop.screens());
    ASSERT_TRUE(caret);
    const QRect local = editor->cursorRect();
    const QPoint expected = editor->viewport()->mapToGlobal(local.topLeft());
    const QRect onScreen = ScreenLookup::toWindowSystem(*caret);
    EXPECT_EQ(onScreen.topLeft(), expected);
    EXPECT_EQ(onScreen.height(), local.height());
}

// Keys typed into a field go through the simulated keyboard first: the action bar takes the
// keys it uses, and the others reach the editor.
TEST_F(SimulatedWindowFixture, KeysTypedIntoAFieldReachTheActionBar) {
    test::FakeOverlayDesktop overlay;
    ActionBarController bar{desktop.keyboard(), desktop.workspace(), overlay.environment()};
    int dismissed = 0;
    bar.show(
        std::nullopt, std::nullopt,
        {{QStringLiteral("one"), QStringLiteral("One"), std::nullopt},
         {QStringLiteral("two"), QStringLiteral("Two"), std::nullopt},
         {QStringLiteral("three"), QStringLiteral("Three"), std::nullopt}},
        [](const ActionBarItem&) {}, [&] { ++dismissed; });
    placeCaret(0);
    const QString text = editor->toPlainText();

    type(Qt::Key_Right);
    EXPECT_EQ(bar.model().selected.value(), 1);
    EXPECT_EQ(editor->textCursor().position(), 0); // the bar took it
    type(Qt::Key_Up);
    type(Qt::Key_Up);
    EXPECT_EQ(bar.model().selected.value(), 2);
    EXPECT_EQ(editor->textCursor().position(), 0);
    type(Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(bar.isVisible());

    // With the bar gone the keys are the editor's; a letter also closes an open bar and is typed.
    type(Qt::Key_Right);
    EXPECT_EQ(editor->textCursor().position(), 1);
    bar.show(
        std::nullopt, std::nullopt, {{QStringLiteral("one"), QStringLiteral("One"), std::nullopt}},
        [](const ActionBarItem&) {}, [&] { ++dismissed; });
    type(Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(dismissed, 2);
    EXPECT_EQ(editor->toPlainText(), text.left(1) + u'x' + text.mid(1));
    test::pumpMainLoop();
    EXPECT_EQ(field()->text(), editor->toPlainText());
}

// On X11 a key event names its key symbol: right Ctrl reaches the keyboard as the right Command
// device, the gesture key.
TEST_F(SimulatedWindowFixture, RightCtrlTypedIntoAFieldIsTheGestureKey) {
    std::vector<InputEvent> heard;
    const auto monitor =
        desktop.keyboard().addGlobalMonitor(eventMaskBit(InputEvent::Type::flagsChanged),
                                            [&](const InputEvent& event) { heard.push_back(event); });
    constexpr quint32 controlR = 0xffe4;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Control, Qt::NoModifier, 0, controlR, 0);
        QApplication::sendEvent(editor, &key);
    }
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].keyCode, HotkeyController::rightCommandKeyCode);
    EXPECT_EQ(heard[0].flags, EventFlag::command | EventFlag::rightCommandDevice);
    EXPECT_EQ(heard[1].flags, 0u);
}

TEST_F(SimulatedWindowFixture, ClosingTheWindowEndsTheProgram) {
    int closed = 0;
    window.onClosed = [&] { ++closed; };
    window.close();
    EXPECT_EQ(closed, 1);
}

} // namespace
} // namespace tazel
