#pragma once

#include <QString>

#include <optional>

namespace tazel {

class UserDefaults;

// The one line of small print that says how to run a fix with the current gesture and shortcut.
namespace ShortcutInstructions {

// `rightCommand`: whether the double-tap of the right Ctrl key is on; `localTools`: whether the
// local tools are the connection (the double tap then fixes spelling); `customShortcut`: the text
// of the recorded fix shortcut; `includesShift`: whether that shortcut holds Shift. The
// decision-service switch, read from `defaults` at each call, comes first.
QString text(const UserDefaults& defaults, bool rightCommand, bool localTools,
             const std::optional<QString>& customShortcut, bool includesShift);

} // namespace ShortcutInstructions

} // namespace tazel
