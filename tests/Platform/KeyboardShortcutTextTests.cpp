/*
 * Checks how a key code and modifier flags become the text shown for a shortcut, and how Qt's keys
 * and modifiers map to the same codes and flags. The modifiers come out in one fixed order, and a
 * code without a known key still gets a readable text.
 */
#include "Platform/GlobalShortcuts.h"
#include "Platform/QtKeyCodes.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// Command is Ctrl, Control is Super, Option is Alt, in Qt's portable order (Super first).
TEST(KeyboardShortcut, DisplayTextInThisDesktopsWords) {
    const struct {
        quint16 keyCode;
        EventFlags modifiers;
        const char* expected;
    } cases[] = {
        {49, EventFlag::command | EventFlag::option | EventFlag::shift, "Ctrl+Alt+Shift+Space"},
        {40, EventFlag::command, "Ctrl+K"},
        {18, EventFlag::control | EventFlag::shift, "Super+Shift+1"},
        {49, EventFlag::shift | EventFlag::option | EventFlag::command | EventFlag::control,
         "Super+Ctrl+Alt+Shift+Space"},
        {49, EventFlag::control | EventFlag::option, "Super+Alt+Space"},
        {6, EventFlag::command, "Ctrl+Z"},
        {48, 0, "Tab"},
        {53, EventFlag::shift, "Shift+Esc"},
        {51, EventFlag::command, "Ctrl+Backspace"},
        {122, EventFlag::option, "Alt+F1"},
        {36, 0, "Return"},
        {200, EventFlag::command, "Ctrl+Key 200"},
    };
    for (const auto& c : cases) {
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((KeyboardShortcut{c.keyCode, c.modifiers}.displayText()), QString::fromUtf8(c.expected))
            << c.expected;
    }
}

// Key A has code 0, so zero is a real key code and must not be taken to mean that there is none.
TEST(QtKeyCodes, MapsBothWays) {
    const struct {
        int qtKey;
        quint16 keyCode;
    } cases[] = {{Qt::Key_A, 0},     {Qt::Key_Space, 49}, {Qt::Key_Return, 36}, {Qt::Key_0, 29},
                 {Qt::Key_F12, 111}, {Qt::Key_Up, 126},   {Qt::Key_Escape, 53}};
    for (const auto& c : cases) {
        EXPECT_EQ(QtKeyCodes::keyCode(c.qtKey), c.keyCode) << c.qtKey;
        EXPECT_EQ(QtKeyCodes::qtKey(c.keyCode), c.qtKey) << c.keyCode;
    }
    // Enter shares code 36 with Return, so this mapping does not reverse: 36 leads back to Return,
    // as the table above expects.
    EXPECT_EQ(QtKeyCodes::keyCode(Qt::Key_Enter), 36);
    // Shift is a modifier and has no key code here; modifiers travel as flags instead.
    EXPECT_FALSE(QtKeyCodes::keyCode(Qt::Key_Shift));
    EXPECT_FALSE(QtKeyCodes::qtKey(200));
    EXPECT_EQ(QtKeyCodes::modifierFlags(Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier),
              EventFlag::command | EventFlag::control | EventFlag::option);
}

} // namespace
} // namespace tazel
