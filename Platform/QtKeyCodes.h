#pragma once

#include "Platform/InputEvent.h"

#include <Qt>

#include <optional>

// The platform's virtual key codes (the codes shortcuts and synthetic keys use) for Qt's keys, and
// back: letters, digits, punctuation, space, the editing and navigation keys and F1 to F20.
// Modifier keys themselves have no code here.
namespace tazel::QtKeyCodes {

std::optional<quint16> keyCode(int qtKey);
std::optional<int> qtKey(quint16 keyCode);

// Qt's modifiers as the platform's flags: Ctrl is Command, Super (Meta) is Control, Alt is
// Option, Shift is Shift.
EventFlags modifierFlags(Qt::KeyboardModifiers modifiers);

} // namespace tazel::QtKeyCodes
