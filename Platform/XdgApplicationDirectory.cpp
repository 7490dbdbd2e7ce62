/*
 * Finds desktop entries in an ordered list of applications folders and converts between their
 * paths and their IDs. `locate` turns an ID into possible relative paths and takes the first file
 * that exists, `identifier` goes from a path to an ID, and `installed` walks all the folders to
 * build the menu list. All three pass entries through `application`, which demands a visible
 * application with a name. The folder order is fixed at construction and decides which of several
 * entries with the same ID counts.
 */
#include "Platform/XdgApplicationDirectory.h"

#include "Platform/DesktopEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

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
    // Each dash doubles the number of paths, so six dashes give at most 64 candidates; an ID with
    // more is tried only under its plain name.
    if (dashes.size() > maximumSplitDashes) {
        return {identifier + suffix};
    }
    QStringList paths;
    const unsigned combinations = 1u << dashes.size();
    // Each bit of `mask` stands for one dash, and a set bit turns it into a slash. For "a-b-c",
    // mask 0 keeps the name, 1 gives "a/b-c", 2 gives "a-b/c" and 3 gives "a/b/c", so the unsplit
    // name comes first.
    for (unsigned mask = 0; mask < combinations; ++mask) {
        QString path = identifier;
        for (size_t bit = 0; bit < dashes.size(); ++bit) {
            if (mask & (1u << bit)) {
                path[dashes[bit]] = u'/';
            }
        }
        // Drops splits with an empty folder or file name: "a--b" with both dashes replaced would
        // be "a//b", and "-a" would become the absolute "/a".
        if (!path.startsWith(u'/') && !path.endsWith(u'/') && !path.contains(QStringLiteral("//"))) {
            paths << path + suffix;
        }
    }
    return paths;
}

// An entry without a usable name is refused, but a missing, unreadable or oversized icon only
// leaves the icon empty.
std::optional<LocatedApplication> application(const DesktopEntry& entry, const QString& path,
                                              const QString& locale) {
    if (!entry.isVisibleApplication()) {
        return std::nullopt;
    }
    const auto name = entry.localizedValue(QStringLiteral("Name"), locale);
    if (!name || name->isEmpty()) {
        return std::nullopt;
    }
    LocatedApplication located{path, *name, {}, {}};
    const QString icon = entry.value(QStringLiteral("Icon")).value_or(QString());
    if (icon.startsWith(u'/')) {
        QFile file(icon);
        if (file.open(QIODevice::ReadOnly)) {
            // The extra byte shows that a file exceeds the limit, so a large file is never read
            // whole.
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

std::optional<LocatedApplication> application(const QString& path, const QString& locale) {
    const auto entry = DesktopEntry::read(path);
    return entry ? application(*entry, path, locale) : std::nullopt;
}

// Whether the menus of one of `desktops` list the entry: "NoDisplay" is not true, "OnlyShowIn"
// (when present) names one of them, and "NotShowIn" names none.
bool listedOn(const DesktopEntry& entry, const QStringList& desktops) {
    if (entry.boolean(QStringLiteral("NoDisplay"))) {
        return false;
    }
    const auto names = [&](const QString& key) {
        // Lists usually end in a semicolon; skipping empty parts makes "GNOME;" a single name.
        return entry.value(key).value_or(QString()).split(u';', Qt::SkipEmptyParts);
    };
    const auto namesOneOf = [&](const QStringList& list) {
        return std::any_of(desktops.begin(), desktops.end(), [&](const QString& desktop) {
            return list.contains(desktop, Qt::CaseInsensitive);
        });
    };
    const QStringList only = names(QStringLiteral("OnlyShowIn"));
    // An empty "OnlyShowIn" sets no restriction, and "NotShowIn" wins when both name the desktop.
    // With no current desktop known, an entry with "OnlyShowIn" names is left out and "NotShowIn"
    // hides nothing.
    return (only.isEmpty() || namesOneOf(only)) && !namesOneOf(names(QStringLiteral("NotShowIn")));
}

} // namespace

XdgApplicationDirectory::XdgApplicationDirectory(QStringList dataFolders, QString locale,
                                                 QStringList currentDesktops)
    : locale_(std::move(locale))
    , currentDesktops_(std::move(currentDesktops)) {
    for (const QString& folder : dataFolders) {
        if (QDir::isAbsolutePath(folder)) {
            // Cleaning removes doubled and trailing slashes, so "/usr/share/" becomes
            // "/usr/share/applications". `identifier` and `installed` depend on this when they cut
            // off the folder and one slash by length.
            applicationFolders_ << QDir::cleanPath(folder + QStringLiteral("/applications"));
        }
    }
}

XdgApplicationDirectory XdgApplicationDirectory::fromEnvironment(const QProcessEnvironment& environment) {
    QStringList folders;
    QString home = environment.value(QStringLiteral("XDG_DATA_HOME"));
    if (home.isEmpty()) {
        home = QDir::homePath() + QStringLiteral("/.local/share");
    }
    folders << home;
    const QString dirs = environment.value(QStringLiteral("XDG_DATA_DIRS"));
    const QStringList system = (dirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : dirs)
                                   .split(u':', Qt::SkipEmptyParts);
    // Flatpak's login script adds its exports to the data folders; a session started without it
    // still sees the applications installed with Flatpak.
    for (const QString& exports : {home + QStringLiteral("/flatpak/exports/share"),
                                   QStringLiteral("/var/lib/flatpak/exports/share")}) {
        // Cleaned paths are compared so that a trailing slash does not hide a match. An export
        // folder already named keeps its place in the system list; otherwise it goes ahead of all
        // system folders.
        const bool named = std::any_of(system.begin(), system.end(), [&](const QString& folder) {
            return QDir::cleanPath(folder) == QDir::cleanPath(exports);
        });
        if (!named) {
            folders << exports;
        }
    }
    folders << system;
    QString locale;
    // The first variable that is not empty wins; if all are empty, the locale stays empty.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment.value(QString::fromLatin1(name));
        if (!locale.isEmpty()) {
            break;
        }
    }
    return XdgApplicationDirectory(
        folders, locale,
        environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts));
}

bool XdgApplicationDirectory::isValidDesktopFileID(const QString& identifier) {
    if (identifier.isEmpty() || identifier.contains(u'/') || identifier.contains(QStringLiteral(".."))) {
        return false;
    }
    for (const QChar c : identifier) {
        // The category test also catches the control characters from U+0080 to U+009F, which the
        // two comparisons miss.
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
    // Folders form the outer loop, so precedence beats spelling: "a/b.desktop" in the user's
    // folder is chosen over "a-b.desktop" in a system folder.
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
        // The added slash keeps a sibling such as "/usr/share/applications-old" from matching. A
        // file outside every folder falls back to its bare file name, so "/opt/x.desktop" gives
        // "x".
        if (absolute.startsWith(folder + u'/')) {
            relative = absolute.mid(folder.size() + 1);
            break;
        }
    }
    return desktopFileID(relative);
}

std::optional<QString> XdgApplicationDirectory::desktopFileID(const QString& relativePath) {
    if (!relativePath.endsWith(suffix) || relativePath.startsWith(QLatin1String("../"))) {
        return std::nullopt;
    }
    QString id = relativePath.chopped(suffix.size());
    // Different paths can share an ID: "a/b.desktop" and "a-b.desktop" both give "a-b". The check
    // that follows also refuses a file named just ".desktop", whose ID would be empty.
    id.replace(u'/', u'-');
    if (!isValidDesktopFileID(id)) {
        return std::nullopt;
    }
    return id;
}

std::vector<InstalledApplication> XdgApplicationDirectory::installed() const {
    std::vector<InstalledApplication> all;
    QSet<QString> seen;
    for (const QString& folder : applicationFolders_) {
        // Flatpak exports its entries as links: they are followed.
        QDirIterator entries(folder, {QStringLiteral("*") + suffix}, QDir::Files,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            const std::optional<QString> id = desktopFileID(path.mid(folder.size() + 1));
            // The ID is recorded before the entry is read, so a user entry marked "NoDisplay" also
            // suppresses the system entry of the same ID.
            if (!id || seen.contains(*id)) {
                continue;
            }
            // The first entry of an ID decides, a hidden or broken one included.
            seen.insert(*id);
            const auto entry = DesktopEntry::read(path);
            // Menu rules are applied only in this listing; `locate` still finds an entry marked
            // "NoDisplay".
            if (!entry || !listedOn(*entry, currentDesktops_)) {
                continue;
            }
            if (auto located = application(*entry, path, locale_)) {
                all.push_back({*id, std::move(*located)});
            }
        }
    }
    return all;
}

} // namespace tazel
