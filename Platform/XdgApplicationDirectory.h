#pragma once

#include "Platform/ApplicationDirectory.h"

#include <QProcessEnvironment>
#include <QStringList>

namespace tazel {

// The applications of the XDG data folders: "<folder>/applications/<id>.desktop", the folders in
// precedence order ($XDG_DATA_HOME, Flatpak's exported entries, then $XDG_DATA_DIRS). The first
// entry found for an ID decides, so a hidden user entry hides the system's. The menus' list leaves
// out entries marked "NoDisplay" and those shown only on other desktops. An identifier becomes a file name
// only when it is a valid desktop-file ID (no "/", no "..", no control characters), so every path read lies
// inside an applications folder. Entries are read by `DesktopEntry`; "Exec" and "TryExec" are never run.
class XdgApplicationDirectory final : public ApplicationDirectory {
public:
    static constexpr qsizetype maximumIconSize = 1024 * 1024;

    // `dataFolders` in precedence order; relative paths are ignored. `locale` is a POSIX locale
    // name ("de_DE.UTF-8"); `currentDesktops` are the names of $XDG_CURRENT_DESKTOP ("GNOME").
    XdgApplicationDirectory(QStringList dataFolders, QString locale, QStringList currentDesktops = {});

    // The folders, the locale and the desktop of an environment ($XDG_DATA_HOME, default
    // "~/.local/share"; then the user's and the system's Flatpak exports, unless $XDG_DATA_DIRS
    // names them; $XDG_DATA_DIRS, default "/usr/local/share:/usr/share"; $LC_ALL, $LC_MESSAGES,
    // $LANG; $XDG_CURRENT_DESKTOP).
    static XdgApplicationDirectory fromEnvironment(const QProcessEnvironment& environment);

    std::optional<LocatedApplication> locate(const QString& identifier) const override;
    std::optional<QString> identifier(const QString& entryPath) const override;
    std::vector<InstalledApplication> installed() const override;

    const QStringList& applicationFolders() const { return applicationFolders_; }

    static bool isValidDesktopFileID(const QString& identifier);
    // The desktop-file ID of an entry from its path below an applications folder, subfolders joined
    // by dashes ("kde/kate.desktop" is "kde-kate"); nothing when the path names no valid one.
    static std::optional<QString> desktopFileID(const QString& relativePath);

private:
    QStringList applicationFolders_;
    QString locale_;
    QStringList currentDesktops_;
};

} // namespace tazel
