#include "App/SettingsWindow/AppChooser.h"
#include "App/SettingsWindow/AppsSettingsView.h"
#include "App/SettingsWindow/DisclosureGroup.h"
#include "App/SettingsWindow/SettingsNote.h"
#include "App/SettingsWindow/SettingsToggle.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/SettingsDesk.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tazel {
namespace {

const QString editorID = QStringLiteral("org.example.Editor");
const QString editorEntry = QStringLiteral("/usr/share/applications/org.example.Editor.desktop");

struct AppsDesk : test::SettingsDesk {
    SettingsServices context = services();
    SettingsAppCatalog catalog{desktop.workspace(), applications};
    std::unique_ptr<AppsSettingsView> pane;

    AppsDesk() {
        applications.install(editorID, {editorEntry, QStringLiteral("Editor"), {}, {}});
        pane = std::make_unique<AppsSettingsView>(context, catalog);
        test::pumpMainLoop();
    }
    const AppsSettingsView::Row& row(const QString& id) const { return *pane->row(id); }
    void chooseMethod(const QString& id, AppPolicy policy) {
        emit row(id).method->activated(row(id).method->findData(policy.rawValue()));
        test::pumpMainLoop();
    }
};

TEST(AppsSettingsView, AddingANewApplicationAddsItSwitchedOff) {
    AppsDesk desk;
    EXPECT_TRUE(desk.pane->rowIDs().isEmpty()); // installed but nothing ties it here yet
    desk.pane->addChosenEntry(editorEntry);
    test::pumpMainLoop();
    ASSERT_EQ(desk.pane->rowIDs(), QStringList{editorID});
    EXPECT_FALSE(desk.row(editorID).enabled->isChecked());
    EXPECT_EQ(desk.row(editorID).enabled->accessibleName(), QStringLiteral("Enable Tazel in Editor"));
    EXPECT_FALSE(desk.row(editorID).reset->isHidden());

    // Switching it on restores the policy it had; the override stays.
    desk.row(editorID).enabled->click();
    test::pumpMainLoop();
    EXPECT_EQ(desk.policies->policy(editorID), AppPolicy::auto_);
    EXPECT_TRUE(desk.policies->overrides.value().contains(editorID));
    EXPECT_TRUE(desk.row(editorID).enabled->isChecked());
}

TEST(AppsSettingsView, AddingAnOverriddenApplicationChangesNothingAndClearsTheError) {
    AppsDesk desk;
    desk.policies->set(AppPolicy::pasteboard, editorID);
    test::pumpMainLoop();
    desk.pane->addChosenEntry(QStringLiteral("/home/u/notes.txt"));
    EXPECT_EQ(desk.pane->appSelectionError(), QStringLiteral("Choose an application."));
    EXPECT_FALSE(desk.pane->errorNote()->isHidden());

    desk.pane->addChosenEntry(editorEntry);
    test::pumpMainLoop();
    EXPECT_EQ(desk.policies->policy(editorID), AppPolicy::pasteboard);
    EXPECT_FALSE(desk.pane->appSelectionError());
    EXPECT_TRUE(desk.pane->errorNote()->isHidden());
}

TEST(AppsSettingsView, MethodAndReset) {
    AppsDesk desk;
    desk.desktop.addApp(editorID, QStringLiteral("Editor"));
    desk.desktop.deliverNotifications(); // the launch refreshes the list
    ASSERT_EQ(desk.pane->rowIDs(), QStringList{editorID});
    EXPECT_TRUE(desk.row(editorID).reset->isHidden());

    // "Automatic" for an application without an override makes an explicit one.
    desk.chooseMethod(editorID, AppPolicy::auto_);
    EXPECT_EQ(desk.policies->overrides.value().at(editorID), AppPolicy::auto_);
    EXPECT_FALSE(desk.row(editorID).reset->isHidden());

    // Resetting a built-in disabled application switches it off again.
    const QString terminal = QStringLiteral("com.apple.Terminal");
    desk.applications.install(terminal, {QStringLiteral("/t.desktop"), QStringLiteral("Terminal"), {}, {}});
    desk.policies->setEnabled(true, terminal);
    test::pumpMainLoop();
    ASSERT_TRUE(desk.pane->row(terminal));
    EXPECT_TRUE(desk.row(terminal).enabled->isChecked());
    desk.row(terminal).reset->click();
    test::pumpMainLoop();
    EXPECT_FALSE(desk.row(terminal).enabled->isChecked());
    EXPECT_EQ(desk.row(terminal).method->currentText(), QStringLiteral("Disabled"));

    // Quitting it keeps the row while it stays tied here (installed).
    desk.desktop.apps().back()->quit();
    desk.desktop.deliverNotifications();
    EXPECT_TRUE(desk.pane->rowIDs().contains(editorID));
}

// An identifier listed before its application was installed is named after its last piece; once
// installed, its row takes the application's own name and icon, with the list sorted by them.
TEST(AppsSettingsView, ARowTakesTheNameAndIconOfAnApplicationInstalledLater) {
    AppsDesk desk;
    desk.setZubExperience(false);
    desk.pane = std::make_unique<AppsSettingsView>(desk.context, desk.catalog);
    const QString later = QStringLiteral("dev.zed.Later");
    desk.policies->set(AppPolicy::pasteboard, later);
    desk.policies->set(AppPolicy::auto_, editorID);
    test::pumpMainLoop();
    ASSERT_EQ(desk.pane->rowIDs(), (QStringList{editorID, later}));
    EXPECT_EQ(desk.row(later).enabled->text(), QStringLiteral("Later"));
    const qint64 symbol = desk.row(later).enabled->icon().cacheKey();

    QImage icon(24, 24, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    desk.applications.install(later, {QStringLiteral("/z.desktop"), QStringLiteral("Zed Editor"), icon, {}});
    desk.policies->set(AppPolicy::ax, later); // any change of the overrides refreshes the list
    test::pumpMainLoop();

    ASSERT_EQ(desk.pane->rowIDs(), (QStringList{editorID, later}));
    const AppsSettingsView::Row& row = desk.row(later);
    EXPECT_EQ(row.enabled->text(), QStringLiteral("Zed Editor"));
    EXPECT_EQ(row.enabled->accessibleName(), QStringLiteral("Enable Tazel in Zed Editor"));
    ASSERT_TRUE(row.writingMode);
    EXPECT_EQ(row.writingMode->accessibleName(), QStringLiteral("Writing mode for Zed Editor"));
    EXPECT_EQ(row.textAccess->header()->accessibleName(), QStringLiteral("Text access for Zed Editor"));
    EXPECT_NE(row.enabled->icon().cacheKey(), symbol);
    EXPECT_EQ(row.enabled->icon().pixmap(24, 24).toImage().pixelColor(12, 12), QColor(Qt::red));
}

TEST(AppsSettingsView, WritingModePickerOnlyWithoutTheExperience) {
    AppsDesk withExperience;
    withExperience.policies->set(AppPolicy::auto_, editorID);
    test::pumpMainLoop();
    EXPECT_FALSE(withExperience.row(editorID).writingMode);

    AppsDesk desk;
    desk.setZubExperience(false);
    desk.pane = std::make_unique<AppsSettingsView>(desk.context, desk.catalog);
    desk.settings->writingModes.set(WritingMode::code, QStringLiteral("org.example.moded"));
    test::pumpMainLoop();
    ASSERT_TRUE(desk.pane->row(QStringLiteral("org.example.moded")));
    QComboBox* picker = desk.row(QStringLiteral("org.example.moded")).writingMode;
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Default (Message)"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("Code"));
    emit picker->activated(0);
    test::pumpMainLoop();
    EXPECT_TRUE(desk.settings->writingModes.overrides().empty());
    EXPECT_FALSE(desk.pane->row(QStringLiteral("org.example.moded"))); // nothing else ties it here
}

// "Add app…" offers the installed applications by name and icon, sorted by name, with a search
// over names and identifiers; the chosen one is added switched off.
TEST(AppsSettingsView, AddAppOffersTheInstalledApplicationsByNameAndIcon) {
    AppsDesk desk;
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    const QString notes = QStringLiteral("org.example.Notes");
    desk.applications.install(notes, {QStringLiteral("/n.desktop"), QStringLiteral("Notes"), icon, {}});
    desk.applications.install(QStringLiteral("org.example.alpha"),
                              {QStringLiteral("/a.desktop"), QStringLiteral("alpha"), {}, {}});
    desk.pane->addChosenEntry(QStringLiteral("/nowhere.desktop"));

    AppChooser* chooser = desk.pane->chooseApp();
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Choose an app"));
    EXPECT_EQ(chooser->shownIdentifiers(),
              (QStringList{QStringLiteral("org.example.alpha"), editorID, notes}));
    QStringList titles;
    for (int row = 0; row < chooser->list()->count(); ++row) {
        titles << chooser->list()->item(row)->text();
        EXPECT_FALSE(chooser->list()->item(row)->icon().isNull()) << row; // its own, or the "app" symbol
    }
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("alpha"), QStringLiteral("Editor"), QStringLiteral("Notes")}));

    const struct {
        const char* search;
        QStringList shown;
    } searches[] = {
        {"NOT", {notes}},
        {"example.ed", {editorID}},
        {"nothing like it", {}},
        {"", {QStringLiteral("org.example.alpha"), editorID, notes}},
    };
    for (const auto& search : searches) {
        chooser->search()->setText(QString::fromUtf8(search.search));
        EXPECT_EQ(chooser->shownIdentifiers(), search.shown) << search.search;
        EXPECT_EQ(chooser->addButton()->isEnabled(), !search.shown.isEmpty()) << search.search;
    }

    chooser->list()->setCurrentRow(2);
    chooser->addButton()->click();
    test::pumpMainLoop();
    ASSERT_EQ(desk.pane->rowIDs(), QStringList{notes});
    EXPECT_FALSE(desk.row(notes).enabled->isChecked());
    EXPECT_FALSE(desk.pane->appSelectionError()); // an earlier error note goes
}

// "Other…" keeps the file dialog for a desktop entry that lies elsewhere; cancelling either
// changes nothing.
TEST(AppsSettingsView, OtherOpensTheFileDialogAndCancellingChangesNothing) {
    AppsDesk desk;
    desk.pane->addChosenEntry(QStringLiteral("/nowhere.desktop"));
    desk.pane->chooseApp()->reject();
    test::pumpMainLoop();
    EXPECT_EQ(desk.pane->appSelectionError(), QStringLiteral("Choose an application."));

    AppChooser* chooser = desk.pane->chooseApp();
    chooser->otherButton()->click();
    EXPECT_FALSE(chooser->isVisible());
    QFileDialog* dialog = desk.pane->findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose an app"));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Add"));
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Applications (*.desktop)")});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->reject();
    test::pumpMainLoop();
    EXPECT_EQ(desk.pane->appSelectionError(), QStringLiteral("Choose an application."));
    EXPECT_TRUE(desk.pane->rowIDs().isEmpty());
}

} // namespace
} // namespace tazel
