#pragma once

#include "Platform/GlobalShortcuts.h"
#include "TazelKit/Providers/ProviderChoice.h"
#include "TazelKit/Support/Subscription.h"

#include <QWidget>

#include <optional>

namespace tazel {

class SettingsNote;
class SettingsStore;
class UserDefaults;

// The line of small print that explains the current fix gesture and shortcut. It starts from the
// shortcut it is given, reads the recorded fix shortcut again whenever the user defaults change
// (so a shortcut recorded elsewhere shows at once), and follows the double-tap switch and the
// connection (with the local tools the double tap fixes spelling).
class ShortcutHelp final : public QWidget {
    Q_OBJECT
public:
    ShortcutHelp(const SettingsStore& settings, UserDefaults& defaults, const GlobalShortcuts& shortcuts,
                 std::optional<KeyboardShortcut> customShortcut, QWidget* parent = nullptr);

    QString text() const;

private:
    void showLine(bool rightCommand, ProviderChoice choice);

    const SettingsStore& settings_;
    const UserDefaults& defaults_;
    const GlobalShortcuts& shortcuts_;
    std::optional<KeyboardShortcut> customShortcut_;
    SettingsNote* note_;
    Subscription doubleTap_;
    Subscription connection_;
};

} // namespace tazel
