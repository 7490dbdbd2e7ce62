/*
 * Translates between X key symbols and the program's key codes, modifier flags and text, using
 * constant tables and ranges and keeping no state. Ordinary keys go through Qt's key values as the
 * step in between, in both directions; keypad Enter and the modifiers bypass it. What has no
 * counterpart yields nothing, or an empty string for text.
 */
#include "Platform/Linux/X11KeySymbols.h"

#include "Platform/QtKeyCodes.h"

#include <array>
#include <utility>

namespace tazel::X11KeySymbols {

namespace {

// The function keys' symbols and Qt's keys for them.
constexpr auto functionKeys = std::to_array<std::pair<KeySymbol, int>>({
    {0xff08, Qt::Key_Backspace},
    {0xff09, Qt::Key_Tab},
    {0xfe20, Qt::Key_Tab}, // ISO_Left_Tab
    {0xff0d, Qt::Key_Return},
    {0xff1b, Qt::Key_Escape},
    {0xffff, Qt::Key_Delete},
    {0xff50, Qt::Key_Home},
    {0xff51, Qt::Key_Left},
    {0xff52, Qt::Key_Up},
    {0xff53, Qt::Key_Right},
    {0xff54, Qt::Key_Down},
    {0xff55, Qt::Key_PageUp},
    {0xff56, Qt::Key_PageDown},
    {0xff57, Qt::Key_End},
    {0xff63, Qt::Key_Insert},
});

constexpr KeySymbol keypadEnterSymbol = 0xff8d;
constexpr quint16 keypadEnterCode = 76;
constexpr KeySymbol f1Symbol = 0xffbe;
// The range covers F1 to F20, symbols 0xffbe to 0xffd1.
constexpr int functionKeyCount = 20;

// Control carries the command flag and Super the control flag, so modifier(), modifierSymbol() and
// x11ModifierMask() must agree on this exchange. Meta and Alt share the codes of the option keys,
// so a code does not lead back to one symbol.
constexpr auto modifiers = std::to_array<std::pair<KeySymbol, ModifierKey>>({
    {0xffe1, {56, EventFlag::shift}},                                   // Shift_L
    {0xffe2, {60, EventFlag::shift}},                                   // Shift_R
    {0xffe3, {55, EventFlag::command | EventFlag::leftCommandDevice}},  // Control_L
    {0xffe4, {54, EventFlag::command | EventFlag::rightCommandDevice}}, // Control_R
    {0xffe5, {57, EventFlag::capsLock}},                                // Caps_Lock
    {0xffe7, {58, EventFlag::option}},                                  // Meta_L
    {0xffe8, {61, EventFlag::option}},                                  // Meta_R
    {0xffe9, {58, EventFlag::option}},                                  // Alt_L
    {0xffea, {61, EventFlag::option}},                                  // Alt_R
    {0xfe03, {61, EventFlag::option}},                                  // ISO_Level3_Shift (AltGr)
    {0xffeb, {59, EventFlag::control}},                                 // Super_L
    {0xffec, {62, EventFlag::control}},                                 // Super_R
});

std::optional<int> qtKeyOf(KeySymbol symbol) {
    if (symbol >= 0x20 && symbol <= 0x7e) {
        // Printable ASCII: Qt's key is the upper-case character.
        return QChar::toUpper(static_cast<char32_t>(symbol));
    }
    if (symbol >= f1Symbol && symbol < f1Symbol + functionKeyCount) {
        // 0xffc2 is 4 above F1's symbol and gives Qt::Key_F5.
        return Qt::Key_F1 + static_cast<int>(symbol - f1Symbol);
    }
    for (const auto& [keySymbol, key] : functionKeys) {
        if (keySymbol == symbol) {
            return key;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<quint16> keyCode(KeySymbol symbol) {
    // Taken out first because qtKeyOf() does not know this symbol and would give nothing.
    if (symbol == keypadEnterSymbol) {
        return keypadEnterCode;
    }
    const auto key = qtKeyOf(symbol);
    return key ? QtKeyCodes::keyCode(*key) : std::nullopt;
}

std::optional<KeySymbol> keySymbol(quint16 code) {
    if (code == keypadEnterCode) {
        return keypadEnterSymbol;
    }
    const auto key = QtKeyCodes::qtKey(code);
    if (!key) {
        return std::nullopt;
    }
    // The reverse of the range in qtKeyOf(): Qt::Key_F5 gives 0xffbe + 4 = 0xffc2.
    if (*key >= Qt::Key_F1 && *key < Qt::Key_F1 + functionKeyCount) {
        return f1Symbol + static_cast<KeySymbol>(*key - Qt::Key_F1);
    }
    // The first match wins. Tab stands in the table twice, and its order makes the plain 0xff09
    // the answer, not ISO_Left_Tab; a new second symbol for a key belongs after the preferred one.
    for (const auto& [keySymbol, qtKey] : functionKeys) {
        if (qtKey == *key) {
            return keySymbol;
        }
    }
    // Qt::Key_A (0x41) gives 0x61, the symbol of 'a'; digits and punctuation stay as they are.
    if (*key >= 0x20 && *key <= 0x7e) {
        return QChar::toLower(static_cast<char32_t>(*key)); // letters are typed lower case
    }
    return std::nullopt;
}

std::optional<ModifierKey> modifier(KeySymbol symbol) {
    for (const auto& [keySymbol, key] : modifiers) {
        if (keySymbol == symbol) {
            return key;
        }
    }
    return std::nullopt;
}

// Expects exactly one flag and answers with the left-hand key. A combination such as shift with
// command matches no case and gives nothing.
std::optional<KeySymbol> modifierSymbol(EventFlags flag) {
    switch (flag) {
    case EventFlag::shift:
        return 0xffe1;
    case EventFlag::command:
        return 0xffe3;
    case EventFlag::option:
        return 0xffe9;
    case EventFlag::control:
        return 0xffeb;
    default:
        return std::nullopt;
    }
}

// Flags add up: shift with command gives 0x01 | 0x04 = 0x05. Flags not tested here, caps lock
// among them, leave the mask unchanged.
quint16 x11ModifierMask(EventFlags flags) {
    quint16 mask = 0;
    if (flags & EventFlag::shift) {
        mask |= 0x01; // ShiftMask
    }
    if (flags & EventFlag::command) {
        mask |= 0x04; // ControlMask
    }
    if (flags & EventFlag::option) {
        mask |= 0x08; // Mod1Mask
    }
    if (flags & EventFlag::control) {
        mask |= 0x40; // Mod4Mask
    }
    return mask;
}

QString text(KeySymbol symbol) {
    // In these two ranges, ASCII and the upper part of Latin-1, the symbol's number is the
    // character's code point.
    if ((symbol >= 0x20 && symbol <= 0x7e) || (symbol >= 0xa0 && symbol <= 0xff)) {
        return QString(QChar(static_cast<char16_t>(symbol)));
    }
    // The top byte marks the kind and the lower three hold the character: 0x010020ac is U+20AC,
    // the euro sign.
    if ((symbol & 0xff000000) == 0x01000000) { // a Unicode code point
        const char32_t codePoint = symbol & 0x00ffffff;
        return QString::fromUcs4(&codePoint, 1);
    }
    // Return and keypad Enter type the same character.
    if (symbol == 0xff0d || symbol == keypadEnterSymbol) {
        return QStringLiteral("\r");
    }
    if (symbol == 0xff09) {
        return QStringLiteral("\t");
    }
    return {};
}

} // namespace tazel::X11KeySymbols
