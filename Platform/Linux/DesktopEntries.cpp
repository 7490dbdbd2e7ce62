#include "Platform/Linux/DesktopEntries.h"

#include "Platform/DesktopEntry.h"
#include "Platform/XdgApplicationDirectory.h"

#include <QDir>
#include <QDirIterator>
#include <QLocale>

namespace tazel {

namespace {

QString lastPart(const QString& identifier) {
    return identifier.section(QLatin1Char('.'), -1);
}

} // namespace

DesktopEntries DesktopEntries::load(const QStringList& applicationFolders) {
    const QString locale = QLocale::system().name();
    std::map<QString, Entry> entries;
    for (const QString& folder : applicationFolders) {
        const QDir base(folder);
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const std::optional<QString> id =
                XdgApplicationDirectory::desktopFileID(base.relativeFilePath(path));
            if (!id || entries.count(*id) > 0) {
                continue;
            }
            const std::optional<DesktopEntry> entry = DesktopEntry::read(path);
            if (!entry) {
                continue;
            }
            // A hidden entry hides those of the same ID in later folders.
            entries.emplace(*id,
                            Entry{entry->localizedValue(QStringLiteral("Name"), locale).value_or(QString()),
                                  entry->value(QStringLiteral("StartupWMClass")).value_or(QString()),
                                  entry->isVisibleApplication()});
        }
    }
    return DesktopEntries(std::move(entries));
}

std::optional<QString> DesktopEntries::identify(const QString& gtkApplicationId, const QString& wmInstance,
                                                const QString& wmClass) const {
    if (!gtkApplicationId.isEmpty()) {
        return gtkApplicationId;
    }
    QStringList names;
    for (const QString& name : {wmClass, wmInstance}) {
        if (!name.isEmpty()) {
            names << name;
        }
    }
    for (const QString& name : names) {
        for (const auto& [id, entry] : entries_) {
            if (entry.visible && !entry.startupWMClass.isEmpty() && entry.startupWMClass == name) {
                return id;
            }
        }
    }
    for (const QString& name : names) {
        for (const auto& [id, entry] : entries_) {
            if (entry.visible && id.compare(name, Qt::CaseInsensitive) == 0) {
                return id;
            }
        }
    }
    for (const QString& name : names) {
        for (const auto& [id, entry] : entries_) {
            if (entry.visible && entry.startupWMClass.isEmpty() &&
                lastPart(id).compare(name, Qt::CaseInsensitive) == 0) {
                return id;
            }
        }
    }
    if (!wmInstance.isEmpty()) {
        return wmInstance;
    }
    return std::nullopt;
}

const DesktopEntries::Entry* DesktopEntries::entry(const QString& identifier) const {
    const auto found = entries_.find(identifier);
    return found != entries_.end() ? &found->second : nullptr;
}

} // namespace tazel
