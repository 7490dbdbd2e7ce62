/*
 * Holds the identifier lists that rules about terminals, password managers and code editors look
 * up. Each list is built on first use and then shared by reference for the rest of the program.
 * Entries are whole identifiers, and `QStringList::contains` is case-sensitive by default, so
 * spelling and case matter.
 */
#include "TazelKit/Support/DesktopApplicationIds.h"

namespace tazel::DesktopApplicationIds {

const QStringList& terminalsWithShiftedClipboardKeys() {
    static const QStringList ids{
        "org.gnome.Terminal",
        "org.gnome.Console",
        "org.gnome.Ptyxis",
        "org.kde.konsole",
        "org.kde.yakuake",
        "kitty",
        "Alacritty",
        "org.alacritty.Alacritty",
        "org.wezfurlong.wezterm",
        "xfce4-terminal",
        "org.xfce.terminal",
        "mate-terminal",
        "lxterminal",
        "qterminal",
        "terminator",
        "com.gexperts.Tilix",
        "io.elementary.terminal",
        "guake",
        "foot",
        "org.codeberg.dnkl.foot",
        "terminology",
        "cool-retro-term",
        "com.mitchellh.ghostty",
    };
    return ids;
}

const QStringList& terminals() {
    // Derived from the shifted list, so a terminal added there appears here as well.
    static const QStringList ids = [] {
        QStringList all = terminalsWithShiftedClipboardKeys();
        all.removeAll(QStringLiteral("com.mitchellh.ghostty")); // its Mac identifier, listed there
        // These five are in this list alone, which is what makes `clipboardKeys` answer `none` for
        // them. A new terminal without copy keys belongs here, not in the shifted list.
        all << "xterm"
            << "uxterm"
            << "debian-xterm"
            << "debian-uxterm"
            << "rxvt-unicode";
        return all;
    }();
    return ids;
}

const QStringList& passwordManagers() {
    static const QStringList ids{
        "org.keepassxc.KeePassXC",
        "keepassxc",
        "bitwarden",
        "1password",
        "org.gnome.seahorse.Application",
        "seahorse",
        "org.gnome.World.Secrets",
        "keepass2",
        "org.kde.kwalletmanager5",
    };
    return ids;
}

const QStringList& codeEditors() {
    static const QStringList ids{
        "code",   "code-insiders", "code-oss", "codium", "com.visualstudio.code", "com.vscodium.codium",
        "cursor",
    };
    return ids;
}

} // namespace tazel::DesktopApplicationIds
