#include "Platform/Linux/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace tazel {

namespace {

// The keys of the "[Desktop Entry]" group that matter here (untranslated values only).
DesktopEntries::Entry parse(QFile& file) {
    DesktopEntries::Entry entry;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Name")) {
            entry.name = value;
        } else if (key == QLatin1String("StartupWMClass")) {
            entry.startupWMClass = value;
        }
    }
    return entry;
}

QString lastPart(const QString& identifier) {
    return identifier.section(QLatin1Char('.'), -1);
}

} // namespace

QStringList DesktopEntries::standardFolders() {
    QStringList roots;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    roots << (dataHome.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : dataHome);
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) {
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    roots << dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList folders;
    for (const QString& root : roots) {
        folders << root + QStringLiteral("/applications");
    }
    return folders;
}

DesktopEntries DesktopEntries::load(const QStringList& applicationFolders) {
    std::map<QString, Entry> entries;
    for (const QString& folder : applicationFolders) {
        const QDir base(folder);
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const std::optional<QString> id = identifier(base.relativeFilePath(path));
            if (!id || entries.count(*id) > 0) {
                continue;
            }
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                entries.emplace(*id, parse(file));
            }
        }
    }
    return DesktopEntries(std::move(entries));
}

std::optional<QString> DesktopEntries::identifier(const QString& relativePath) {
    static const QString suffix = QStringLiteral(".desktop");
    if (!relativePath.endsWith(suffix) || relativePath.size() == suffix.size() ||
        relativePath.startsWith(QLatin1String("../"))) {
        return std::nullopt;
    }
    QString id = relativePath.chopped(suffix.size());
    id.replace(QLatin1Char('/'), QLatin1Char('-'));
    return id;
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
            if (!entry.startupWMClass.isEmpty() && entry.startupWMClass == name) {
                return id;
            }
        }
    }
    for (const QString& name : names) {
        for (const auto& [id, entry] : entries_) {
            if (id.compare(name, Qt::CaseInsensitive) == 0) {
                return id;
            }
        }
    }
    for (const QString& name : names) {
        for (const auto& [id, entry] : entries_) {
            if (entry.startupWMClass.isEmpty() && lastPart(id).compare(name, Qt::CaseInsensitive) == 0) {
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
