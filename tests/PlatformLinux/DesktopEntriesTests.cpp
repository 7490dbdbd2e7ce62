/*
 * Checks how installed applications are found from their desktop entry files and how a window is
 * matched to one of them. A file's path below its applications folder gives the identifier;
 * loading collects the entries of several folders under these identifiers; identifying a window
 * then searches them by what the window says of itself. The first two tests work on plain strings
 * and a map made in memory, the last on real files in a temporary folder.
 */
#include "Platform/Linux/DesktopEntries.h"
#include "Platform/XdgApplicationDirectory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tazel {

namespace {

TEST(DesktopEntriesTest, IdentifierIsThePathWithFoldersJoinedAndTheSuffixRemoved) {
    // A path yields no identifier if it lacks the suffix, has nothing before it, or climbs out of
    // the folder.
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {"org.gnome.TextEditor.desktop", "org.gnome.TextEditor"},
        {"kde/konsole.desktop", "kde-konsole"},
        {"a/b/c.desktop", "a-b-c"},
        {"readme.txt", std::nullopt},
        {".desktop", std::nullopt},
        {"../escape.desktop", std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(XdgApplicationDirectory::desktopFileID(path), expected) << path.toStdString();
    }
}

TEST(DesktopEntriesTest, IdentifiesAWindowByApplicationIdThenWmClass) {
    // Each entry holds its name and its StartupWMClass, which is empty where the file sets none.
    const DesktopEntries entries(std::map<QString, DesktopEntries::Entry>{
        {"org.gnome.Terminal", {"Terminal", "Gnome-terminal"}},
        {"org.kde.konsole", {"Konsole", ""}},
        {"kitty", {"kitty", ""}},
        {"firefox-esr", {"Firefox", "firefox-esr"}},
    });
    struct Case {
        const char* gtkId;
        const char* instance;
        const char* windowClass;
        std::optional<QString> expected;
    };
    // The rows go from the strongest evidence to the weakest. An application ID is taken as it is,
    // even though this map has no org.gnome.TextEditor, and with nothing to go by the result is
    // empty.
    const std::vector<Case> cases{
        {"org.gnome.TextEditor", "gnome-text-editor", "Gnome-text-editor", "org.gnome.TextEditor"},
        {"", "gnome-terminal-server", "Gnome-terminal", "org.gnome.Terminal"}, // StartupWMClass
        {"", "Navigator", "firefox-esr", "firefox-esr"},                       // StartupWMClass on the class
        {"", "kitty", "kitty", "kitty"},                                       // the identifier itself
        {"", "konsole", "konsole", "org.kde.konsole"},                         // its last part
        {"", "xterm", "XTerm", "xterm"},                                       // no entry: the instance
        {"", "", "", std::nullopt},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.instance);
        EXPECT_EQ(entries.identify(QString::fromLatin1(entry.gtkId), QString::fromLatin1(entry.instance),
                                   QString::fromLatin1(entry.windowClass)),
                  entry.expected);
    }
}

TEST(DesktopEntriesTest, LoadsEntriesWithEarlierFoldersWinning) {
    QTemporaryDir root;
    const QDir home(root.filePath("home")), system(root.filePath("system"));
    // QFile creates no missing folders, so they must exist before the first write; making "kde"
    // makes its parent too.
    home.mkpath("."), system.mkpath("kde");
    const auto write = [](const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(home.filePath("editor.desktop"), "[Desktop Entry]\nType=Application\nName=My Editor\n");
    write(system.filePath("editor.desktop"), "[Desktop Entry]\nType=Application\nName=System Editor\n");
    write(system.filePath("kde/konsole.desktop"),
          "[Desktop Entry]\nType=Application\nName=Konsole\n"
          "StartupWMClass=konsole\n[Desktop Action new]\nName=New Window\n");
    // A hidden entry of the user's hides the system's entry of that ID.
    write(home.filePath("viewer.desktop"), "[Desktop Entry]\nType=Application\nName=Viewer\nHidden=true\n");
    write(system.filePath("viewer.desktop"), "[Desktop Entry]\nType=Application\nName=Viewer\n"
                                             "StartupWMClass=Viewer\n");

    // The order of this list is the precedence: home comes first, so its editor.desktop wins over
    // the system's.
    const DesktopEntries entries = DesktopEntries::load({home.path(), system.path()});

    ASSERT_TRUE(entries.entry("editor"));
    EXPECT_EQ(entries.entry("editor")->name, "My Editor");
    ASSERT_TRUE(entries.entry("kde-konsole"));
    EXPECT_EQ(entries.entry("kde-konsole")->name, "Konsole"); // the action's name is not the entry's
    EXPECT_EQ(entries.identify({}, "konsole", "konsole"), "kde-konsole");
    // Falling back to the instance proves that the system's StartupWMClass=Viewer was not used; an
    // answer of "viewer" would mean the hidden entry had let it through.
    EXPECT_EQ(entries.identify({}, "viewer-window", "Viewer"), "viewer-window");
}

} // namespace

} // namespace tazel
