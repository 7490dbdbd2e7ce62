#include "Platform/XdgApplicationDirectory.h"

#include "Platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tazel {

namespace {

const QString suffix = QStringLiteral(".desktop");

// The files an ID may name: "a-b-c" is "a-b-c.desktop", "a/b-c.desktop", "a-b/c.desktop" or
// "a/b/c.desktop" (an entry in a subfolder has the subfolder and a dash before its name).
QStringList relativePaths(const QString& identifier) {
    constexpr int maximumSplitDashes = 6;
    std::vector<qsizetype> dashes;
    for (qsizetype i = 0; i < identifier.size(); ++i) {
        if (identifier[i] == u'-') {
            dashes.push_back(i);
        }
    }
    if (dashes.size() > maximumSplitDashes) {
        return {identifier + suffix};
    }
    QStringList paths;
    const unsigned combinations = 1u << dashes.size();
    for (unsigned mask = 0; mask < combinations; ++mask) {
        QString path = identifier;
        for (size_t bit = 0; bit < dashes.size(); ++bit) {
            if (mask & (1u << bit)) {
                path[dashes[bit]] = u'/';
            }
        }
        if (!path.startsWith(u'/') && !path.endsWith(u'/') && !path.contains(QStringLiteral("//"))) {
            paths << path + suffix;
        }
    }
    return paths;
}

std::optional<LocatedApplication> application(const QString& path, const QString& locale) {
    const auto entry = DesktopEntry::read(path);
    if (!entry || !entry->isVisibleApplication()) {
        return std::nullopt;
    }
    const auto name = entry->localizedValue(QStringLiteral("Name"), locale);
    if (!name || name->isEmpty()) {
        return std::nullopt;
    }
    LocatedApplication located{path, *name, {}, {}};
    const QString icon = entry->value(QStringLiteral("Icon")).value_or(QString());
    if (icon.startsWith(u'/')) {
        QFile file(icon);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.read(XdgApplicationDirectory::maximumIconSize + 1);
            if (bytes.size() <= XdgApplicationDirectory::maximumIconSize) {
                located.icon = QImage::fromData(bytes);
            }
        }
    } else if (!icon.isEmpty() && !icon.contains(u'/')) {
        located.iconName = icon;
    }
    return located;
}

} // namespace

XdgApplicationDirectory::XdgApplicationDirectory(QStringList dataFolders, QString locale)
    : locale_(std::move(locale)) {
    for (const QString& folder : dataFolders) {
        if (QDir::isAbsolutePath(folder)) {
            applicationFolders_ << QDir::cleanPath(folder + QStringLiteral("/applications"));
        }
    }
}

XdgApplicationDirectory XdgApplicationDirectory::fromEnvironment(const QProcessEnvironment& environment) {
    QStringList folders;
    const QString home = environment.value(QStringLiteral("XDG_DATA_HOME"));
    folders << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
    const QString dirs = environment.value(QStringLiteral("XDG_DATA_DIRS"));
    folders << (dirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : dirs)
                   .split(u':', Qt::SkipEmptyParts);
    QString locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment.value(QString::fromLatin1(name));
        if (!locale.isEmpty()) {
            break;
        }
    }
    return XdgApplicationDirectory(folders, locale);
}

bool XdgApplicationDirectory::isValidDesktopFileID(const QString& identifier) {
    if (identifier.isEmpty() || identifier.contains(u'/') || identifier.contains(QStringLiteral(".."))) {
        return false;
    }
    for (const QChar c : identifier) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

std::optional<LocatedApplication> XdgApplicationDirectory::locate(const QString& identifier) const {
    if (!isValidDesktopFileID(identifier)) {
        return std::nullopt;
    }
    const QStringList candidates = relativePaths(identifier);
    for (const QString& folder : applicationFolders_) {
        for (const QString& relative : candidates) {
            const QString path = folder + u'/' + relative;
            if (QFileInfo(path).isFile()) {
                // The first entry of an ID decides, a hidden or broken one included.
                return application(path, locale_);
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> XdgApplicationDirectory::identifier(const QString& entryPath) const {
    const QFileInfo info(entryPath);
    if (!info.isFile() || !info.fileName().endsWith(suffix) || !application(entryPath, locale_)) {
        return std::nullopt;
    }
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    QString relative = info.fileName();
    for (const QString& folder : applicationFolders_) {
        if (absolute.startsWith(folder + u'/')) {
            relative = absolute.mid(folder.size() + 1);
            relative.replace(u'/', u'-');
            break;
        }
    }
    relative.chop(suffix.size());
    if (!isValidDesktopFileID(relative)) {
        return std::nullopt;
    }
    return relative;
}

} // namespace tazel
