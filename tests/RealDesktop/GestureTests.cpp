#include "Platform/Linux/LinuxGlobalShortcuts.h"
#include "TazelKit/Focus/TypingGuard.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "tests/Common/InertLoginItem.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

constexpr quint32 controlR = 0xffe4;
constexpr quint32 shiftL = 0xffe1;
constexpr quint32 altL = 0xffe9;
constexpr quint32 f12 = 0xffc9;
constexpr quint16 f12KeyCode = 111;
constexpr quint16 cKey = 8, vKey = 9, spaceKey = 49;

// The gesture, the typing guard and the recorded shortcut over the real keyboard.
class GestureTest : public RealDesktopTest {
protected:
    void SetUp() override {
        RealDesktopTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        shortcuts = std::make_unique<LinuxGlobalShortcuts>(temporary.defaults(), *desktop->keyboard);
        controller = std::make_unique<HotkeyController>(settings, *desktop->keyboard, *desktop->workspace,
                                                        *shortcuts, temporary.defaults(), desktop->clock);
        controller->onFix = [this] { calls.push_back("fix"); };
        controller->onUndo = [this] { calls.push_back("undo"); };
        // The releases, so that a test waits until all it typed was heard.
        monitor =
            desktop->keyboard->addGlobalMonitor(eventMaskBit(InputEvent::Type::keyUp),
                                                [this](const InputEvent& event) { heard.push_back(event); });
    }
    void TearDown() override {
        monitor.reset();
        controller.reset();
        shortcuts.reset();
    }

    // Types the keys, then F12 as a mark, and waits until the mark's release was heard: by then
    // every key before it was heard too.
    void press(std::vector<std::pair<quint32, bool>> keys) {
        keys.insert(keys.end(), {{f12, true}, {f12, false}});
        heard.clear();
        ASSERT_TRUE(pressWithXTest(keys));
        ASSERT_TRUE(pumpUntil([&] {
            return std::any_of(heard.begin(), heard.end(), [](const InputEvent& event) {
                return event.type == InputEvent::Type::keyUp && event.keyCode == f12KeyCode;
            });
        }));
    }

    TemporaryDefaults temporary;
    SettingsStore settings{
        temporary.defaults(),
        Keychain(QString::fromLatin1(Keychain::defaultService), std::make_shared<InMemoryKeychainBackend>()),
        inertLoginItem()};
    std::unique_ptr<LinuxGlobalShortcuts> shortcuts;
    std::unique_ptr<HotkeyController> controller;
    ObservationTokenPtr monitor;
    std::vector<InputEvent> heard;
    std::vector<std::string> calls;
};

TEST_F(GestureTest, DoubleTapOfRightCtrlFixesAndWithShiftUndoes) {
    press({{controlR, true}, {controlR, false}, {controlR, true}, {controlR, false}});
    EXPECT_EQ(calls, (std::vector<std::string>{"fix"}));

    calls.clear();
    press({{shiftL, true},
           {controlR, true},
           {controlR, false},
           {controlR, true},
           {controlR, false},
           {shiftL, false}});
    EXPECT_EQ(calls, (std::vector<std::string>{"undo"}));
}

// The taps are played by the server at their own pace while this thread waits for it, so their
// events are all read at once afterwards: the gesture must go by the times the keys were pressed.
TEST_F(GestureTest, ABusyMainThreadDoesNotBendTheTaps) {
    struct Row {
        const char* label;
        std::vector<PacedKey> keys;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"taps 0.6 s apart",
         {{controlR, true, 0}, {controlR, false, 20}, {controlR, true, 600}, {controlR, false, 20}},
         {}},
        {"a press held 0.5 s, then a tap",
         {{controlR, true, 0}, {controlR, false, 500}, {controlR, true, 20}, {controlR, false, 20}},
         {}},
        {"a quick double tap",
         {{controlR, true, 0}, {controlR, false, 20}, {controlR, true, 20}, {controlR, false, 20}},
         {"fix"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        calls.clear();
        std::vector<PacedKey> keys = row.keys;
        keys.insert(keys.end(), {{f12, true, 0}, {f12, false, 0}});
        heard.clear();
        ASSERT_TRUE(pressWithXTestPaced(keys));
        ASSERT_TRUE(pumpUntil([&] {
            return std::any_of(heard.begin(), heard.end(), [](const InputEvent& event) {
                return event.type == InputEvent::Type::keyUp && event.keyCode == f12KeyCode;
            });
        }));
        EXPECT_EQ(calls, row.calls);
    }
}

TEST_F(GestureTest, RightCtrlUsedWithAnotherKeyIsNoTap) {
    press({{controlR, true},
           {'c', true},
           {'c', false},
           {controlR, false},
           {controlR, true},
           {controlR, false}});
    EXPECT_TRUE(calls.empty());
}

TEST_F(GestureTest, OwnCopyAndPasteNeitherTapNorInterruptButTheSameKeysOfAnotherClientDo) {
    TypingGuard guard(*desktop->keyboard, [] {});
    CGKeystrokeSender keystrokes(*desktop->keyboard);

    // Our copy and paste after a tap make no gesture and do not interrupt the write.
    press({{controlR, true}, {controlR, false}});
    ASSERT_TRUE(guard.begin());
    keystrokes.post(cKey, EventFlag::command);
    keystrokes.post(vKey, EventFlag::command);
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(heard.begin(), heard.end(), [](const InputEvent& event) {
            return event.type == InputEvent::Type::keyUp && event.keyCode == vKey;
        });
    }));
    EXPECT_EQ(guard.interruptions(), 0);
    EXPECT_TRUE(calls.empty());

    // The same keys typed by another client interrupt the write (and so does the mark, F12).
    press({{controlR, true}, {'v', true}, {'v', false}, {controlR, false}});
    EXPECT_EQ(guard.interruptions(), 2);
    guard.end();
}

TEST_F(GestureTest, RecordedShortcutFiresFromAnyWindowAndIsTakenFromIt) {
    ASSERT_TRUE(desktop->gtk->set(QStringLiteral("entry"), QString()));
    ASSERT_TRUE(desktop->gtk->focus(QStringLiteral("entry")));
    shortcuts->setShortcut(HotkeyController::fixName,
                           KeyboardShortcut{spaceKey, EventFlag::command | EventFlag::option});
    EXPECT_FALSE(shortcuts->unavailableReason(HotkeyController::fixName));

    press({{0xffe3, true}, {altL, true}, {' ', true}, {' ', false}, {altL, false}, {0xffe3, false}});
    EXPECT_EQ(calls, (std::vector<std::string>{"fix"}));
    // With Num Lock on it is the same shortcut.
    calls.clear();
    press({{0xff7f, true},
           {0xff7f, false},
           {0xffe3, true},
           {altL, true},
           {' ', true},
           {' ', false},
           {altL, false},
           {0xffe3, false},
           {0xff7f, true},
           {0xff7f, false}});
    EXPECT_EQ(calls, (std::vector<std::string>{"fix"}));
    // The window never received it; a space alone still reaches it.
    ASSERT_TRUE(typeWithXTest(QStringLiteral(" ")));
    EXPECT_TRUE(
        pumpUntil([&] { return desktop->gtk->value(QStringLiteral("entry")) == QStringLiteral(" "); }));
}

} // namespace

} // namespace tazel::test
