#include "App/SettingsWindow/SettingsAppCatalog.h"
#include "Platform/XdgApplicationDirectory.h"
#include "TazelKit/Support/Bundle.h"
#include "TazelKit/Support/DesktopApplicationIds.h"
#include "tests/Common/SettingsDesk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tazel {
namespace {

LocatedApplication installed(const QString& name) {
    return {QStringLiteral("/usr/share/applications/") + name + QStringLiteral(".desktop"), name, {}, {}};
}

struct CatalogDesk : test::SettingsDesk {
    SettingsAppCatalog catalog{desktop.workspace(), applications};

    QStringList titles() const {
        QStringList titles;
        for (const auto& entry : catalog.entries().value()) {
            titles << entry.title;
        }
        return titles;
    }
    const SettingsAppCatalog::Entry* entry(const QString& id) const {
        for (const auto& entry : catalog.entries().value()) {
            if (entry.id == id) {
                return &entry;
            }
        }
        return nullptr;
    }
};

TEST(SettingsAppCatalog, Titles) {
    const struct {
        const char* identifier;
        const char* expected;
    } fromIdentifier[] = {{"abc", "abc"}, {"a.b.", "b"}, {"...", "..."}, {"org.gnome.TextEdit", "TextEdit"}};
    for (const auto& c : fromIdentifier) {
        EXPECT_EQ(SettingsAppCatalog::titleFromIdentifier(c.identifier), QString::fromLatin1(c.expected))
            << c.identifier;
    }
    EXPECT_EQ(SettingsAppCatalog::title("X.appY.app"), QStringLiteral("XY"));
    EXPECT_EQ(SettingsAppCatalog::title("Text Editor"), QStringLiteral("Text Editor"));
    EXPECT_EQ(SettingsAppCatalog::title("Mail.APP"), QStringLiteral("Mail.APP"));
}

TEST(SettingsAppCatalog, ListsWhatTiesAnApplicationToThisComputer) {
    CatalogDesk desk;
    // Built-in entries: one installed, the others not.
    desk.applications.install("com.apple.Terminal", installed("Terminal"));
    // Overridden, with a writing mode, running (twice), and running as an accessory.
    desk.policies->set(AppPolicy::pasteboard, "org.example.overridden");
    desk.desktop.addApp(QStringLiteral("org.example.running"), QStringLiteral("Running"));
    desk.desktop.addApp(QStringLiteral("org.example.running"), QStringLiteral("Running"));
    desk.desktop.addApp(QStringLiteral("org.example.tray"), QStringLiteral("Tray"))
        ->setActivationPolicy(RunningApplication::ActivationPolicy::accessory);
    desk.desktop.addApp(std::nullopt, QStringLiteral("No identifier"));

    desk.catalog.refresh(*desk.policies, {"org.example.moded"});
    EXPECT_EQ(desk.titles(), (QStringList{"moded", "overridden", "running", "Terminal"}));
    ASSERT_TRUE(desk.entry("com.apple.Terminal"));
    EXPECT_TRUE(desk.entry("com.apple.Terminal")->installed);
    EXPECT_FALSE(desk.entry("com.googlecode.iterm2")); // built in, not installed, nothing else
    EXPECT_FALSE(desk.entry("com.hethan.vossel"));     // this program is an accessory
    EXPECT_FALSE(desk.entry("org.example.running")->installed);
    EXPECT_TRUE(desk.entry("org.example.running")->icon.isNull());

    // Without the writing-mode identifier its row goes.
    desk.catalog.refresh(*desk.policies, {});
    EXPECT_EQ(desk.titles(), (QStringList{"overridden", "running", "Terminal"}));
}

// On this desktop every process with an ordinary window counts as a running application, this
// program too while its settings window is open; its desktop entry is installed, and its identifier
// is in the built-in policy table. It is listed through none of these, nor offered by "Add app…".
TEST(SettingsAppCatalog, LeavesThisProgramOut) {
    CatalogDesk desk;
    const QString identifier = QString::fromLatin1(Bundle::identifier);
    desk.applications.install(identifier, installed("Tazel"));
    desk.applications.install("org.example.editor", installed("Editor"));
    desk.desktop.addApp(QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
    // Started from the build tree: its windows give it their class as identifier.
    const SimulatedAppPtr self = desk.desktop.addApp(DesktopApplicationIds::tazel, QStringLiteral("tazel"));
    desk.desktop.workspace().setCurrentProcessId(self->processIdentifier());
    desk.desktop.addApp(QStringLiteral("org.example.unnamed"), std::nullopt, 4242);
    desk.desktop.addApp(identifier, QStringLiteral("Tazel")); // a second copy
    desk.policies->set(AppPolicy::pasteboard, identifier);
    desk.policies->set(AppPolicy::pasteboard, DesktopApplicationIds::tazel);

    desk.catalog.refresh(*desk.policies, {identifier, DesktopApplicationIds::tazel});
    EXPECT_EQ(desk.titles(), (QStringList{"Editor", "unnamed"}));

    // The program's own process is left out whatever identifier its windows give it.
    desk.desktop.workspace().setCurrentProcessId(4242);
    desk.catalog.refresh(*desk.policies, {});
    EXPECT_EQ(desk.titles(), (QStringList{"Editor"}));

    const std::vector<SettingsAppCatalog::Entry> offered = desk.catalog.installedApplications();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].id, QStringLiteral("org.example.editor"));
}

TEST(SettingsAppCatalog, LocatedEntriesAreCachedAndMissingOnesLookedUpAgain) {
    CatalogDesk desk;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    LocatedApplication editor = installed("Editor.app");
    editor.icon = image;
    desk.applications.install("org.example.editor", editor);
    desk.policies->set(AppPolicy::auto_, "org.example.editor");
    desk.policies->set(AppPolicy::auto_, "org.example.later");

    desk.catalog.refresh(*desk.policies, {});
    EXPECT_EQ(desk.titles(), (QStringList{"Editor", "later"}));
    EXPECT_FALSE(desk.entry("org.example.editor")->icon.isNull());

    // Removed from disk after it was found: it keeps its title and icon and is not asked again.
    desk.applications.uninstall("org.example.editor");
    desk.applications.install("org.example.later", installed("Later Editor"));
    const int editorLookups = desk.applications.lookups("org.example.editor");
    desk.catalog.refresh(*desk.policies, {});
    EXPECT_EQ(desk.applications.lookups("org.example.editor"), editorLookups);
    EXPECT_EQ(desk.titles(), (QStringList{"Editor", "Later Editor"}));
    EXPECT_TRUE(desk.entry("org.example.later")->installed);
}

TEST(SettingsAppCatalog, NothingTiedToThisComputerGivesNoEntries) {
    CatalogDesk desk;
    int assignments = 0;
    const Subscription counting = desk.catalog.entries().subscribe([&](const auto&) { ++assignments; });
    desk.catalog.refresh(*desk.policies, {});
    EXPECT_TRUE(desk.catalog.entries().value().empty());
    desk.catalog.refresh(*desk.policies, {});
    EXPECT_EQ(assignments, 3); // the current value, then one per refresh
}

TEST(SettingsAppCatalog, SortsByTitleIgnoringCase) {
    CatalogDesk desk;
    for (const char* name : {"beta", "Alpha", "gamma", "Delta"}) {
        const QString id = QStringLiteral("org.example.") + QString::fromLatin1(name).toLower();
        desk.applications.install(id, installed(QString::fromLatin1(name)));
        desk.policies->set(AppPolicy::auto_, id);
    }
    desk.catalog.refresh(*desk.policies, {});
    EXPECT_EQ(desk.titles(), (QStringList{"Alpha", "beta", "Delta", "gamma"}));
}

TEST(SettingsAppCatalog, OverTheDesktopsApplicationFolders) {
    test::SettingsDesk desk;
    QTemporaryDir share;
    QDir().mkpath(share.filePath(QStringLiteral("applications")));
    const auto write = [&](const QString& name, const QByteArray& contents) {
        QFile file(share.filePath(QStringLiteral("applications/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    };
    write(QStringLiteral("org.example.Tool.desktop"), "[Desktop Entry]\nType=Application\nName=Tool.app\n"
                                                      "Name[fr]=Outil.app\nIcon=/nowhere/tool.png\n");
    static constexpr char notAnEntry[] = "\0\1\2 not an entry";
    write(QStringLiteral("org.example.Broken.desktop"), QByteArray(notAnEntry, sizeof notAnEntry - 1));
    const XdgApplicationDirectory folders({share.path()}, QStringLiteral("fr_FR.UTF-8"));
    SettingsAppCatalog catalog(desk.desktop.workspace(), folders);
    desk.policies->set(AppPolicy::auto_, QStringLiteral("org.example.Tool"));
    desk.policies->set(AppPolicy::auto_, QStringLiteral("org.example.Broken"));

    catalog.refresh(*desk.policies, {});
    ASSERT_EQ(catalog.entries().value().size(), 2u);
    const auto& broken = catalog.entries().value()[0];
    const auto& tool = catalog.entries().value()[1];
    EXPECT_EQ(broken.title, QStringLiteral("Broken"));
    EXPECT_FALSE(broken.installed);
    EXPECT_EQ(tool.title, QStringLiteral("Outil"));
    EXPECT_TRUE(tool.installed);
    EXPECT_TRUE(tool.icon.isNull()); // an icon that cannot be read gives none
}

} // namespace
} // namespace tazel
