/*
 * Searches the desktop entries of the given folders, in order, for a visible application that
 * lists the scheme's handler type, and stops at the first one. Without a match every folder is
 * walked to its end.
 */
#include "Platform/Linux/SchemeHandlers.h"

#include "Platform/DesktopEntry.h"
#include "Platform/XdgApplicationDirectory.h"

#include <QDir>
#include <QDirIterator>

#include <set>

namespace tazel::SchemeHandlers {

bool exist(const QString& scheme, const QStringList& applicationFolders) {
    if (scheme.isEmpty()) {
        return false;
    }
    // "MAILTO" becomes "x-scheme-handler/mailto".
    const QString wanted = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    std::set<QString> seen;
    for (const QString& folder : applicationFolders) {
        const QDir base(folder);
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const std::optional<QString> id =
                XdgApplicationDirectory::desktopFileID(base.relativeFilePath(path));
            if (!id || !seen.insert(*id).second) {
                continue; // an entry of an earlier folder decides for its ID, a hidden one too
            }
            const std::optional<DesktopEntry> entry = DesktopEntry::read(path);
            // The ID was recorded before the entry was read, so an unreadable entry also masks
            // those of the same ID that come later.
            if (!entry || !entry->isVisibleApplication()) {
                continue;
            }
            // "text/html;x-scheme-handler/mailto;" gives two types, the empty part after the last
            // semicolon being dropped; a missing key gives an empty list and thus no match.
            const QStringList types = entry->value(QStringLiteral("MimeType"))
                                          .value_or(QString())
                                          .split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (types.contains(wanted, Qt::CaseInsensitive)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace tazel::SchemeHandlers
