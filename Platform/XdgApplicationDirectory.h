#pragma once

#include "Platform/ApplicationDirectory.h"

#include <QProcessEnvironment>
#include <QStringList>

namespace tazel {

// The applications of the XDG data folders: "<folder>/applications/<id>.desktop", the folders in
// precedence order ($XDG_DATA_HOME, then $XDG_DATA_DIRS). The first entry found for an ID decides,
// so a hidden user entry hides the system's. An identifier becomes a file name only when it is a
// valid desktop-file ID (no "/", no "..", no control characters), so every path read lies inside
// an applications folder. Entries are read by `DesktopEntry`; "Exec" and "TryExec" are never run.
class XdgApplicationDirectory final : public ApplicationDirectory {
public:
    static constexpr qsizetype maximumIconSize = 1024 * 1024;

    // `dataFolders` in precedence order; relative paths are ignored. `locale` is a POSIX locale
    // name ("de_DE.UTF-8").
    XdgApplicationDirectory(QStringList dataFolders, QString locale);

    // The folders and the locale of an environment ($XDG_DATA_HOME, default "~/.local/share";
    // $XDG_DATA_DIRS, default "/usr/local/share:/usr/share"; $LC_ALL, $LC_MESSAGES, $LANG).
    static XdgApplicationDirectory fromEnvironment(const QProcessEnvironment& environment);

    std::optional<LocatedApplication> locate(const QString& identifier) const override;
    std::optional<QString> identifier(const QString& entryPath) const override;

    const QStringList& applicationFolders() const { return applicationFolders_; }

    static bool isValidDesktopFileID(const QString& identifier);

private:
    QStringList applicationFolders_;
    QString locale_;
};

} // namespace tazel
