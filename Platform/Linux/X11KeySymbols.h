#pragma once

#include "Platform/InputEvent.h"

#include <optional>

// The X key symbols of the keys the program names, and the platform's virtual key codes and
// modifier flags they stand for. Key codes go through key symbols, so a key means the same
// wherever the layout puts it: the key that types "c" is the C key.
namespace tazel::X11KeySymbols {

using KeySymbol = quint32;

// A modifier key: the virtual key code of its flags-changed event and the flags it holds while
// down (with the left/right device bit for Ctrl).
struct ModifierKey {
    quint16 keyCode;
    EventFlags flags;
};

// The virtual key code of a key symbol (letters in either case, digits, punctuation, the editing
// and navigation keys, F1 to F20, keypad Enter); nothing for a symbol without one or a modifier.
std::optional<quint16> keyCode(KeySymbol symbol);
// The key symbol that types a virtual key code (the unshifted one); nothing when none.
std::optional<KeySymbol> keySymbol(quint16 keyCode);

// The modifier a key symbol is: Ctrl is Command (right Ctrl the right Command device), Super is
// Control, Alt and AltGr are Option, Shift is Shift, Caps Lock is Caps Lock.
std::optional<ModifierKey> modifier(KeySymbol symbol);

// The key symbol that holds a modifier flag when this program posts a key with it: the left
// Ctrl, Shift, Alt and Super keys.
std::optional<KeySymbol> modifierSymbol(EventFlags flag);

// The X modifier mask (Shift, Control, Mod1 = Alt, Mod4 = Super) of the platform's flags.
quint16 x11ModifierMask(EventFlags flags);

// The text a key symbol types: Latin-1 and the symbols that name a Unicode character; empty for
// function and modifier keys.
QString text(KeySymbol symbol);

} // namespace tazel::X11KeySymbols
