/*
 * Checks how applications are found through desktop entry files in an ordered list of data
 * folders. DataFolders builds a user's and a system's folder under a temporary root, and the tests
 * write entries there before they create the directory object. They then look up an entry by its
 * ID, derive the ID of a chosen file, or list what is installed. For one ID the entry in the
 * earlier folder decides, even when it only says that the application is hidden.
 */
#include "Platform/DesktopEntry.h"
#include "Platform/XdgApplicationDirectory.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace tazel {
namespace {

// Two data folders, a user's and the system's, each with an "applications" folder.
struct DataFolders {
    // Has to stay the first member, because the two paths below are initialised from it. It
    // deletes the whole tree when the fixture goes.
    QTemporaryDir root;
    QString user = root.path() + QStringLiteral("/home-share");
    QString system = root.path() + QStringLiteral("/usr-share");

    DataFolders() {
        QDir().mkpath(user + QStringLiteral("/applications"));
        QDir().mkpath(system + QStringLiteral("/applications"));
    }

    // Takes a name relative to the applications folder, creates subfolders as needed, and returns
    // the full path. The file is closed on return, so its contents are on disk before anything
    // looks it up.
    QString write(const QString& folder, const QString& relative, const QByteArray& contents) {
        const QString path = folder + QStringLiteral("/applications/") + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }

    // The user's folder is listed before the system's, which gives it precedence. The relative
    // path between them is there to be skipped. The desktops are the names that OnlyShowIn and
    // NotShowIn are compared with.
    XdgApplicationDirectory directory(const QString& locale = QStringLiteral("de_DE.UTF-8"),
                                      const QStringList& desktops = {}) const {
        return XdgApplicationDirectory({user, QStringLiteral("relative/ignored"), system}, locale, desktops);
    }
};

// The least these tests need for an entry that counts as an application. Extra lines join the same
// group, and each has to bring its own line end.
QByteArray application(const QByteArray& name, const QByteArray& more = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=false\n" + more;
}

TEST(XdgApplicationDirectory, LocatesByDesktopFileID) {
    DataFolders folders;
    const QString editor = folders.write(folders.system, "org.gnome.TextEdit.desktop",
                                         application("Text Editor", "Name[de]=Texteditor\n"));
    const QString nested = folders.write(folders.system, "kde/org.kde.kate.desktop", application("Kate"));
    const auto directory = folders.directory();

    const auto found = directory.locate("org.gnome.TextEdit");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, editor);
    // The locale de_DE.UTF-8 has no name of its own in the entry, so the one for the bare
    // language, Name[de], is used.
    EXPECT_EQ(found->displayName, QStringLiteral("Texteditor"));
    // A subfolder becomes part of the ID, with a dash for the slash: kde/org.kde.kate.desktop is
    // found as kde-org.kde.kate.
    ASSERT_TRUE(directory.locate("kde-org.kde.kate"));
    EXPECT_EQ(directory.locate("kde-org.kde.kate")->path, nested);
    EXPECT_FALSE(directory.locate("org.gnome.Missing"));
}

TEST(XdgApplicationDirectory, TheFirstFolderDecides) {
    DataFolders folders;
    folders.write(folders.system, "shown.desktop", application("System"));
    folders.write(folders.user, "shown.desktop", application("User"));
    folders.write(folders.system, "hidden.desktop", application("System"));
    // Hides the system's entry as well: the search stops at the first folder that has the ID and
    // does not fall back to the next.
    folders.write(folders.user, "hidden.desktop", application("User", "Hidden=true\n"));
    const auto directory = folders.directory();

    EXPECT_EQ(directory.locate("shown")->displayName, QStringLiteral("User"));
    EXPECT_FALSE(directory.locate("hidden"));
}

TEST(XdgApplicationDirectory, BadEntriesAreNotInstalled) {
    DataFolders folders;
    folders.write(folders.system, "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\n");
    folders.write(folders.system, "nameless.desktop", "[Desktop Entry]\nType=Application\n");
    // The literal is split because the E is a hex digit and would otherwise be read as part of the
    // escape \x7f. The length of 8 keeps the zero bytes in the middle.
    folders.write(folders.system, "binary.desktop",
                  QByteArray("\x7f"
                             "ELF\0\0\1\2",
                             8));
    // Well formed apart from its size: the comment alone is twice the maximum.
    folders.write(folders.system, "huge.desktop",
                  application("Huge", "Comment=" + QByteArray(2 * DesktopEntry::maximumSize, 'x') + "\n"));
    folders.write(folders.system, "garbage.desktop", "not an entry at all");
    // A folder with the name of an entry shows that it is not enough for the path to exist.
    QDir().mkpath(folders.system + QStringLiteral("/applications/folder.desktop"));
    const auto directory = folders.directory();

    for (const char* id : {"link", "nameless", "binary", "huge", "garbage", "folder"}) {
        EXPECT_FALSE(directory.locate(id)) << id;
    }
}

TEST(XdgApplicationDirectory, IdentifiersThatAreNoFileNameNeverBecomePaths) {
    DataFolders folders;
    // A valid entry outside the applications folder that a crafted identifier would reach.
    QFile outside(folders.root.path() + QStringLiteral("/home-share/secret.desktop"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(application("Outside"));
    // Closed before the lookups so that the entry is complete on disk. Were it still empty, a
    // lookup that did reach it would fail anyway and the test would prove nothing.
    outside.close();
    const auto directory = folders.directory();

    // Simply joined to the user's applications folder, "../secret" would lead to
    // home-share/secret.desktop, the file just written. The length of 3 given to fromUtf16 keeps
    // the zero character inside the ID.
    for (const QString& id :
         {QStringLiteral("../secret"), QStringLiteral("/etc/passwd"), QStringLiteral(""),
          QStringLiteral("a\nb"), QString::fromUtf16(u"a\u0000b", 3), QStringLiteral("..")}) {
        EXPECT_FALSE(XdgApplicationDirectory::isValidDesktopFileID(id)) << id.toStdString();
        // Asked separately, because the lookup has to refuse such IDs even when the caller has not
        // checked them first.
        EXPECT_FALSE(directory.locate(id)) << id.toStdString();
    }
    EXPECT_TRUE(XdgApplicationDirectory::isValidDesktopFileID("org.gnome.TextEdit"));
}

TEST(XdgApplicationDirectory, IconsFromAPathOrTheTheme) {
    DataFolders folders;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString png = folders.root.path() + QStringLiteral("/icon.png");
    ASSERT_TRUE(image.save(png));
    const QString broken = folders.root.path() + QStringLiteral("/broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    folders.write(folders.system, "path.desktop", application("Path", "Icon=" + png.toUtf8() + "\n"));
    folders.write(folders.system, "theme.desktop", application("Theme", "Icon=accessories-text-editor\n"));
    folders.write(folders.system, "broken.desktop", application("Broken", "Icon=" + broken.toUtf8() + "\n"));
    folders.write(folders.system, "missing.desktop", application("Missing", "Icon=/nowhere/icon.png\n"));
    const auto directory = folders.directory();

    EXPECT_EQ(directory.locate("path")->icon.size(), QSize(8, 8));
    // An icon given by name is passed on as that name and the picture stays null; only a path is
    // loaded here.
    EXPECT_EQ(directory.locate("theme")->iconName, QStringLiteral("accessories-text-editor"));
    EXPECT_TRUE(directory.locate("theme")->icon.isNull());
    // An unreadable or absent picture costs the entry its icon but not its place: the application
    // is still found, and the useless path is not passed off as an icon name.
    for (const char* id : {"broken", "missing"}) {
        const auto found = directory.locate(id);
        ASSERT_TRUE(found) << id;
        EXPECT_TRUE(found->icon.isNull()) << id;
        EXPECT_TRUE(found->iconName.isEmpty()) << id;
    }
}

TEST(XdgApplicationDirectory, IdentifierOfAChosenEntry) {
    DataFolders folders;
    const QString plain = folders.write(folders.system, "org.gnome.TextEdit.desktop", application("Editor"));
    const QString nested = folders.write(folders.user, "kde/kate.desktop", application("Kate"));
    const QString elsewhere = folders.root.path() + QStringLiteral("/Downloads/tool.desktop");
    QDir().mkpath(folders.root.path() + QStringLiteral("/Downloads"));
    QFile file(elsewhere);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(application("Tool"));
    file.close();
    const QString link =
        folders.write(folders.system, "link.desktop", "[Desktop Entry]\nType=Link\nName=L\n");
    const QString text = folders.write(folders.system, "notes.txt", application("Notes"));
    const auto directory = folders.directory();

    EXPECT_EQ(directory.identifier(plain), QStringLiteral("org.gnome.TextEdit"));
    EXPECT_EQ(directory.identifier(nested), QStringLiteral("kde-kate"));
    // A file outside the data folders has no subfolder to add, so its base name alone is the ID.
    EXPECT_EQ(directory.identifier(elsewhere), QStringLiteral("tool"));
    // No ID for an entry of another type, for a file without the .desktop suffix even though its
    // contents are valid, or for a file that does not exist.
    EXPECT_FALSE(directory.identifier(link));
    EXPECT_FALSE(directory.identifier(text));
    EXPECT_FALSE(directory.identifier(folders.root.path() + QStringLiteral("/none.desktop")));
}

TEST(XdgApplicationDirectory, FoldersAndLocaleFromTheEnvironment) {
    QProcessEnvironment environment;
    environment.insert("XDG_DATA_HOME", "/home/u/share");
    // Includes an empty item and a relative path, and neither may turn up in the result.
    environment.insert("XDG_DATA_DIRS", "/a:/b::relative");
    const auto directory = XdgApplicationDirectory::fromEnvironment(environment);
    // Flatpak's exports count even when the session's folders do not name them.
    EXPECT_EQ(
        directory.applicationFolders(),
        (QStringList{"/home/u/share/applications", "/home/u/share/flatpak/exports/share/applications",
                     "/var/lib/flatpak/exports/share/applications", "/a/applications", "/b/applications"}));
    // Now the variable names both Flatpak folders itself. Each must appear once, and the slash at
    // the end of the second must not make it look like a different folder.
    environment.insert("XDG_DATA_DIRS",
                       "/home/u/share/flatpak/exports/share:/var/lib/flatpak/exports/share/:/b");
    EXPECT_EQ(XdgApplicationDirectory::fromEnvironment(environment).applicationFolders(),
              (QStringList{"/home/u/share/applications", "/home/u/share/flatpak/exports/share/applications",
                           "/var/lib/flatpak/exports/share/applications", "/b/applications"}));

    const auto defaults = XdgApplicationDirectory::fromEnvironment(QProcessEnvironment());
    // The first three folders are left out because the home folder of whoever runs the test comes
    // into them. The rest is the fallback used when XDG_DATA_DIRS is not set.
    EXPECT_EQ(defaults.applicationFolders().mid(3),
              (QStringList{"/usr/local/share/applications", "/usr/share/applications"}));
}

// What the menus offer: one entry per ID, the first folder's deciding, entries in subfolders
// under their dashed IDs, Flatpak's linked entries; no hidden, NoDisplay or other desktops'
// entries and nothing that is no application.
TEST(XdgApplicationDirectory, InstalledListsWhatTheMenusOffer) {
    DataFolders folders;
    folders.write(folders.system, "org.gnome.TextEditor.desktop", application("Text Editor"));
    folders.write(folders.user, "org.gnome.TextEditor.desktop", application("My Editor"));
    folders.write(folders.system, "kde/kate.desktop", application("Kate"));
    folders.write(folders.system, "helper.desktop", application("Helper", "NoDisplay=true\n"));
    // Keeps the system's entry of the same ID, written next, out of the list.
    folders.write(folders.user, "gone.desktop", application("Gone", "Hidden=true\n"));
    folders.write(folders.system, "gone.desktop", application("Gone"));
    folders.write(folders.system, "gnome-only.desktop", application("GNOME only", "OnlyShowIn=GNOME;\n"));
    folders.write(folders.system, "not-on-xfce.desktop", application("Not Xfce", "NotShowIn=XFCE;Old;\n"));
    folders.write(folders.system, "link.desktop", "[Desktop Entry]\nType=Link\nName=L\n");
    folders.write(folders.system, "notes.txt", application("Notes"));
    const QString exported = folders.root.path() + QStringLiteral("/flatpak-app.desktop");
    QFile target(exported);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(application("Flat"));
    target.close();
    // The ID comes from the name of the link, org.example.Flat, and not from the file it points
    // to, flatpak-app.desktop.
    ASSERT_TRUE(
        QFile::link(exported, folders.user + QStringLiteral("/applications/org.example.Flat.desktop")));

    const auto listed = [](const XdgApplicationDirectory& directory) {
        std::map<QString, QString> names;
        for (const InstalledApplication& installed : directory.installed()) {
            // The second value from emplace is false when the ID is already in the map, so a
            // repeated ID fails here instead of being silently merged. The map also sorts, so the
            // order of installed() plays no part in the comparison.
            EXPECT_TRUE(names.emplace(installed.identifier, installed.application.displayName).second)
                << installed.identifier.toStdString();
        }
        return names;
    };
    // Under XFCE the entry for GNOME only has no match and the other one is excluded by NotShowIn,
    // which leaves three.
    EXPECT_EQ(listed(folders.directory(QStringLiteral("C"), {QStringLiteral("XFCE")})),
              (std::map<QString, QString>{{"kde-kate", "Kate"},
                                          {"org.example.Flat", "Flat"},
                                          {"org.gnome.TextEditor", "My Editor"}}));
    // One matching desktop among several is enough, and case does not count: "gnome" satisfies
    // OnlyShowIn=GNOME. Neither name is listed in NotShowIn=XFCE;Old, so that entry appears as
    // well.
    EXPECT_EQ(
        listed(folders.directory(QStringLiteral("C"), {QStringLiteral("ubuntu"), QStringLiteral("gnome")})),
        (std::map<QString, QString>{{"gnome-only", "GNOME only"},
                                    {"kde-kate", "Kate"},
                                    {"not-on-xfce", "Not Xfce"},
                                    {"org.example.Flat", "Flat"},
                                    {"org.gnome.TextEditor", "My Editor"}}));
}

} // namespace
} // namespace tazel
