/*
 * Drives the shortcut recorder with synthetic key events and checks what ends up stored. A press
 * goes to the recorder's button, the recorder accepts or ignores it, and an accepted combination
 * is written to the desk's shortcuts, where the tests read it back. Recording has to be started
 * first, and it holds the recorder focus until a key ends it.
 */
#include "App/SettingsWindow/ShortcutRecorder.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "tests/Common/SettingsDesk.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tazel {
namespace {

// The base class is built first, so its shortcuts exist before the recorder takes them and outlive
// it.
struct RecorderDesk : test::SettingsDesk {
    ShortcutRecorder recorder{shortcuts, HotkeyController::fixName};

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        // sendEvent delivers at once and needs neither a visible window nor keyboard focus, so the
        // result can be checked on the next line.
        QCoreApplication::sendEvent(recorder.findChild<QPushButton*>(), &event);
    }
    // Reads the stored shortcut rather than the recorder's own field, so a value that was only
    // displayed would not pass.
    std::optional<KeyboardShortcut> recorded() const { return shortcuts.shortcut(HotkeyController::fixName); }
};

TEST(ShortcutRecorder, RecordsAKeyCombinationWhileItHasTheRecorderFocus) {
    RecorderDesk desk;
    EXPECT_EQ(desk.recorder.fieldText(), QStringLiteral("Record Shortcut"));
    desk.press(Qt::Key_K, Qt::ControlModifier); // not recording: ignored
    EXPECT_FALSE(desk.recorded());

    desk.recorder.startRecording();
    EXPECT_TRUE(desk.shortcuts.isRecorderFocused());
    // Neither Shift+K nor Shift by itself ends the recording; the recorder keeps waiting for a
    // usable combination.
    desk.press(Qt::Key_K, Qt::ShiftModifier); // Shift alone is no shortcut
    desk.press(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(desk.recorder.isRecording());
    EXPECT_FALSE(desk.recorded());

    desk.press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    // Qt's Control modifier is stored as the command flag, and the field shows that flag as Ctrl.
    EXPECT_EQ(desk.recorded(), (KeyboardShortcut{40, EventFlag::command | EventFlag::shift}));
    EXPECT_FALSE(desk.recorder.isRecording());
    EXPECT_FALSE(desk.shortcuts.isRecorderFocused());
    EXPECT_EQ(desk.recorder.fieldText(), QStringLiteral("Ctrl+Shift+K"));
}

TEST(ShortcutRecorder, EscapeGivesUpAndBackspaceClears) {
    RecorderDesk desk;
    // An existing shortcut is needed to tell the two keys apart: Escape must leave it in place,
    // Backspace must remove it.
    desk.shortcuts.setShortcut(HotkeyController::fixName, KeyboardShortcut{49, EventFlag::option});
    desk.recorder.startRecording();
    desk.press(Qt::Key_Escape);
    EXPECT_EQ(desk.recorded(), (KeyboardShortcut{49, EventFlag::option}));
    EXPECT_FALSE(desk.shortcuts.isRecorderFocused());

    desk.recorder.startRecording();
    desk.press(Qt::Key_Backspace);
    EXPECT_FALSE(desk.recorded());
    EXPECT_FALSE(desk.shortcuts.isRecorderFocused());

    desk.recorder.startRecording();
    desk.press(Qt::Key_F5); // a function key alone will do
    // No modifier is required for F5, so the flags are 0, whereas K with Shift was turned down
    // above.
    EXPECT_EQ(desk.recorded(), (KeyboardShortcut{96, 0}));
}

TEST(ShortcutRecorder, SaysWhenAnotherApplicationHoldsTheRecordedCombination) {
    RecorderDesk desk;
    desk.shortcuts.setHeldElsewhere(KeyboardShortcut{49, EventFlag::command | EventFlag::option});
    desk.recorder.startRecording();
    // Ctrl+K is not the combination marked as held, so recording it must raise no message.
    desk.press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(desk.recorder.problemText(), QString());

    desk.recorder.startRecording();
    EXPECT_EQ(desk.recorder.problemText(), QString()); // nothing while it records
    desk.press(Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
    // A held combination is still recorded and shown; the problem text is added beside it rather
    // than undoing the recording.
    EXPECT_EQ(desk.recorder.fieldText(), QStringLiteral("Ctrl+Alt+Space"));
    EXPECT_EQ(desk.recorder.problemText(),
              QStringLiteral("Ctrl+Alt+Space is in use by another application."));
    // Being recorded is not enough: a press of the held combination is not taken by these
    // shortcuts.
    EXPECT_FALSE(desk.shortcuts.press(49, EventFlag::command | EventFlag::option));
}

} // namespace
} // namespace tazel
