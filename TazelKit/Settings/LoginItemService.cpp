/*
 * Builds a login item out of closures over one desktop entry file: its presence and two of its
 * keys give the status, writing it registers the program and deleting it unregisters. Nothing is
 * cached, so each status call sees changes made by the desktop or the user in between. The text
 * helpers keep the program path intact through the entry format's quoting, and a separate check on
 * the installation layout decides whether registering by default is allowed.
 */
#include "TazelKit/Settings/LoginItemService.h"

#include "TazelKit/Support/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tazel {

namespace {

// Quotes a program path as one argument of a desktop entry's Exec key: inside double quotes the
// characters " ` $ \ take a backslash, "%" is doubled as a field code escape, and every backslash
// of the result is doubled again by the string-value escaping of the entry file.
QString execArgument(const QString& path) {
    // The order matters: the outer quotes are added after the loop so that they are not escaped
    // themselves, and the doubling comes last so that it also covers the backslashes added here. A
    // dollar sign in the path ends up behind two backslashes, and a backslash in the path becomes
    // four.
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        } else if (c == u'%') {
            quoted += u'%';
        }
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    return quoted.replace(u'\\', QStringLiteral("\\\\"));
}

// A value that cannot break the entry's line structure.
bool isSafeForEntry(const QString& path) {
    // execArgument passes line breaks and null characters through unchanged, so setEnabled has to
    // turn such paths away before it builds an entry.
    return !path.isEmpty() && !path.contains(u'\n') && !path.contains(u'\r') && !path.contains(QChar(0));
}

// Whether the entry asks the desktop not to start it (the user switched it off elsewhere).
bool entryIsHidden(const QByteArray& contents) {
    bool inMainGroup = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // Keys count only inside the main group; the same key in another group, or before the
            // first header, says nothing about autostart.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0) {
            continue;
        }
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return true;
        }
    }
    return false;
}

} // namespace

QString LoginItemService::autostartDirectory(const QString& xdgConfigHome, const QString& home) {
    // A relative XDG_CONFIG_HOME is treated like an unset one, so the folder does not depend on
    // the current directory.
    const QString base = !xdgConfigHome.isEmpty() && QDir::isAbsolutePath(xdgConfigHome)
                             ? xdgConfigHome
                             : home + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/autostart"));
}

QString LoginItemService::entryFileName() {
    return QStringLiteral("tazel.desktop");
}

QByteArray LoginItemService::desktopEntry(const QString& executablePath) {
    // Both values are filled in by a single arg call. With two chained calls, a path containing
    // "%2" would have the icon name inserted into it by the second.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Tazel\n"
                                         "Comment=Fixes text where you type\n"
                                         "Exec=%1\n"
                                         "Icon=%2\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execArgument(executablePath), QString::fromLatin1(Bundle::identifier));
    return entry.toUtf8();
}

LoginItemService LoginItemService::xdgAutostart(const QString& autostartDirectory,
                                                const QString& executablePath) {
    const QString entryPath = autostartDirectory + u'/' + entryFileName();

    LoginItemService service;
    // The closures capture copies of the strings, so they stay valid after this call returns and
    // can run on another thread, as the settings store does with setEnabled.
    service.status = [entryPath, autostartDirectory] {
        if (autostartDirectory.isEmpty()) {
            return Status::unavailable;
        }
        QFile file(entryPath);
        if (!file.exists()) {
            return Status::notRegistered;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            return Status::unavailable;
        }
        return entryIsHidden(file.read(64 * 1024)) ? Status::notRegistered : Status::enabled;
    };
    service.setEnabled = [entryPath, autostartDirectory, executablePath](bool enabled) {
        if (!enabled) {
            QFile file(entryPath);
            // Disabling when no entry exists succeeds without doing anything.
            if (file.exists() && !file.remove()) {
                throw ChangeError(
                    QStringLiteral("Could not remove %1: %2").arg(entryPath, file.errorString()));
            }
            return;
        }
        if (!isSafeForEntry(executablePath)) {
            throw ChangeError(
                QStringLiteral("The program's path cannot be written into an autostart entry."));
        }
        if (!QDir().mkpath(autostartDirectory)) {
            throw ChangeError(QStringLiteral("Could not create %1").arg(autostartDirectory));
        }
        // QSaveFile writes to a temporary file and replaces the entry on commit, so a failed write
        // leaves the previous entry as it was. A successful one also replaces an entry that was
        // hidden, which enables it again.
        QSaveFile file(entryPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(desktopEntry(executablePath)) < 0 ||
            !file.commit()) {
            throw ChangeError(QStringLiteral("Could not write %1: %2").arg(entryPath, file.errorString()));
        }
    };
    service.canRegisterDefault = [executablePath] { return runsInstalled(executablePath); };
    return service;
}

bool LoginItemService::runsInstalled(const QString& executablePath) {
    const QFileInfo program(executablePath);
    if (!program.isAbsolute() || program.dir().dirName() != u"bin") {
        return false;
    }
    // For "/usr/bin/tazel" the path goes through "/usr/bin/../share/applications" and is cleaned
    // to "/usr/share/applications" before the file is looked for. A program in a folder not named
    // "bin" has already been refused.
    const QString entry =
        program.dir().filePath(QStringLiteral("../share/applications/") +
                               QString::fromLatin1(Bundle::identifier) + QStringLiteral(".desktop"));
    return QFileInfo(QDir::cleanPath(entry)).isFile();
}

// Needs the QCoreApplication to exist already, since the program's path comes from it.
LoginItemService LoginItemService::system() {
    const QString directory = autostartDirectory(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
    return xdgAutostart(directory, QCoreApplication::applicationFilePath());
}

} // namespace tazel
