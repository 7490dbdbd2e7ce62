#pragma once

#include <QStringList>

namespace tazel::DesktopApplicationIds {

// The identifiers (desktop-file IDs) on Linux of the applications the built-in tables name by
// their Mac bundle identifiers: the tables list both, so that each rule holds on either desktop.
// Distribution packages and Flathub name some applications differently; both names are listed.
// Applications whose Linux identifier is their Mac one (Ghostty, Bitwarden's Flatpak) are not
// repeated here.

// Terminal emulators: GNOME Terminal, Console, Konsole, xterm, kitty, Alacritty, WezTerm, Ghostty
// and the other common ones.
const QStringList& terminals();

// The terminals whose copy and paste keys are Ctrl+Shift+C and Ctrl+Shift+V (Ctrl+C interrupts
// the running command there), Ghostty included. The other terminals have no copy key at all: xterm
// and rxvt-unicode copy the mouse selection, Ctrl+Shift+C is ^C in xterm and starts keycap entry
// in rxvt-unicode.
const QStringList& terminalsWithShiftedClipboardKeys();

// Password managers and keyring managers: KeePassXC, Bitwarden, 1Password, Seahorse and the like.
const QStringList& passwordManagers();

// Code editors that the automatic edits leave alone: Visual Studio Code and its builds, Cursor.
const QStringList& codeEditors();

// The prefix of JetBrains' IDE entries ("jetbrains-idea", "jetbrains-pycharm", ...).
inline const QString jetBrainsPrefix = QStringLiteral("jetbrains-");

// This program's own entry.
inline const QString tazel = QStringLiteral("tazel");

} // namespace tazel::DesktopApplicationIds
