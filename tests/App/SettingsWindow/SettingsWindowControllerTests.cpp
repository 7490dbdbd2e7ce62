#include "App/SettingsWindow/AppsSettingsView.h"
#include "App/SettingsWindow/DisclosureGroup.h"
#include "App/SettingsWindow/FeedbackAddressDialog.h"
#include "App/SettingsWindow/GeneralSettingsView.h"
#include "App/SettingsWindow/ProviderSettingsView.h"
#include "App/SettingsWindow/SettingsForm.h"
#include "App/SettingsWindow/SettingsNote.h"
#include "App/SettingsWindow/SettingsToolbarButton.h"
#include "App/SettingsWindow/SettingsView.h"
#include "App/SettingsWindow/SettingsWindowController.h"
#include "App/SettingsWindow/ShortcutHelp.h"
#include "App/SettingsWindow/TazelHelpView.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/SettingsDesk.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace tazel {
namespace {

struct WindowDesk : test::SettingsDesk {
    SettingsWindowController controller{services()};

    std::optional<SettingsTab> paneTab() const {
        SettingsView* view = controller.settingsView();
        return view ? std::optional(view->shownTab()) : std::nullopt;
    }
};

TEST(SettingsWindowController, ShowsOnTheGivenOrLastTab) {
    WindowDesk desk;
    EXPECT_FALSE(desk.controller.window());
    desk.controller.show();
    ASSERT_TRUE(desk.controller.window());
    EXPECT_TRUE(desk.controller.window()->isVisible());
    EXPECT_EQ(desk.controller.window()->windowTitle(), QStringLiteral("Tazel Settings"));
    EXPECT_EQ(desk.controller.settingsView()->size(), SettingsWindowController::contentSize);
    EXPECT_EQ(desk.controller.window()->minimumSize(),
              desk.controller.window()->maximumSize()); // not resizable
    EXPECT_EQ(desk.controller.toolbarSelection(), SettingsTab::general);
    EXPECT_EQ(desk.paneTab(), SettingsTab::general);

    desk.controller.show(SettingsTab::provider);
    EXPECT_EQ(desk.controller.toolbarSelection(), SettingsTab::provider);
    EXPECT_EQ(desk.paneTab(), SettingsTab::provider);

    QWidget* const built = desk.controller.window();
    desk.controller.window()->close();
    EXPECT_FALSE(desk.controller.navigation().isPresented.value());
    desk.controller.show();
    EXPECT_EQ(desk.controller.window(), built); // kept
    EXPECT_TRUE(desk.controller.navigation().isPresented.value());
    EXPECT_EQ(desk.paneTab(), SettingsTab::provider);
}

TEST(SettingsWindowController, ToolbarAndPanesFollowEachOther) {
    WindowDesk desk;
    desk.controller.show();
    SettingsToolbarButton* apps = desk.controller.toolbarButtons()[2];
    apps->click();
    EXPECT_EQ(desk.controller.navigation().selectedTab.value(), SettingsTab::apps);
    EXPECT_EQ(desk.controller.toolbarSelection(), SettingsTab::apps);
    EXPECT_TRUE(apps->isSelected());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(apps)->state().checked);
    test::pumpMainLoop();
    EXPECT_EQ(desk.paneTab(), SettingsTab::apps);
    EXPECT_TRUE(qobject_cast<AppsSettingsView*>(desk.controller.settingsView()->pane()));

    apps->click(); // the selected tab again
    EXPECT_TRUE(apps->isSelected());

    // A pane's own request ("Change connection…") moves the toolbar too.
    desk.controller.navigation().selectedTab.set(SettingsTab::general);
    test::pumpMainLoop();
    desk.settings->providerChoice.set(ProviderChoice::claude);
    test::pumpMainLoop();
    for (auto* button : desk.controller.settingsView()->pane()->findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("Change connection\u2026") &&
            button->isVisibleTo(desk.controller.window())) {
            button->click();
            break;
        }
    }
    test::pumpMainLoop();
    EXPECT_EQ(desk.controller.toolbarSelection(), SettingsTab::provider);
    EXPECT_TRUE(qobject_cast<ProviderSettingsView*>(desk.controller.settingsView()->pane()));

    desk.controller.selectTab(QStringLiteral("Advanced")); // no identifier of a tab
    EXPECT_EQ(desk.controller.navigation().selectedTab.value(), SettingsTab::provider);
    desk.controller.selectTab(QStringLiteral("writing"));
    EXPECT_EQ(desk.controller.toolbarSelection(), SettingsTab::writing);
}

TEST(SettingsWindowController, HelpReplayClosesBothWindowsFirst) {
    WindowDesk desk;
    std::vector<QString> events;
    desk.controller.replayOnboarding = [&] {
        events.push_back(QStringLiteral("replay: settings %1, help %2")
                             .arg(desk.controller.window()->isVisible())
                             .arg(desk.controller.helpWindow()->isVisible()));
    };
    desk.controller.show();
    desk.controller.showHelp();
    ASSERT_TRUE(desk.controller.helpWindow());
    EXPECT_EQ(desk.controller.helpWindow()->windowTitle(), QStringLiteral("Tazel Help"));
    EXPECT_EQ(desk.controller.helpWindow()->size(), SettingsWindowController::helpSize);
    desk.controller.helpView()->replayButton()->click();
    EXPECT_EQ(events, std::vector<QString>{QStringLiteral("replay: settings 0, help 0")});
    EXPECT_FALSE(desk.controller.navigation().isPresented.value());

    desk.desktop.accessibility().setTrusted(false);
    desk.controller.helpView()->accessibilityButton()->click();
    EXPECT_EQ(desk.desktop.accessibility().promptsShown(), 1);
    EXPECT_EQ(desk.desktop.accessibility().permissionSettingsOpened(), 1);
    desk.controller.helpView()->feedbackLink()->click();
    ASSERT_EQ(desk.opened.size(), 1);
    EXPECT_EQ(desk.opened.first().scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(desk.controller.helpView()->feedbackAddress(), nullptr);

    // No mail application: the address, ready to copy.
    desk.opensURLs = false;
    desk.controller.helpView()->feedbackLink()->click();
    const FeedbackAddressDialog* address = desk.controller.helpView()->feedbackAddress();
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(address->isVisible());
    EXPECT_EQ(address->addressField()->selectedText(), QStringLiteral("support@hethan.com"));
}

TEST(SettingsWindowController, ARecordedShortcutChangesTheOpenHelpLine) {
    WindowDesk desk;
    desk.setZubExperience(false);
    desk.settings->doubleTapRightCommand.set(false);
    desk.controller.showHelp();
    desk.controller.show();
    desk.shortcuts.setShortcut(QStringLiteral("fix"),
                               KeyboardShortcut{49, EventFlag::command | EventFlag::option});
    EXPECT_TRUE(desk.controller.helpView()->findChild<ShortcutHelp*>() != nullptr);
    const QString line = desk.controller.helpView()->shortcutHelp()->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Press Ctrl+Alt+Space to run your action.")))
        << line.toStdString();
}

// Every word-wrapped note of every pane and of the help window, at the windows' own sizes and with
// every collapsible group open, is exactly as tall as its text needs at its width: neither cut off
// nor padded. The grabs are kept in the build folder for a person to look at.
TEST(SettingsWindowController, NotesInOpenGroupsHaveTheHeightTheirTextNeeds) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../settings-shots");
    QDir().mkpath(folder);
    WindowDesk desk;
    desk.setZubExperience(false);
    desk.applications.install(QStringLiteral("org.gnome.TextEditor"),
                              {QStringLiteral("/x.desktop"), QStringLiteral("Text Editor"), {}, {}});
    desk.desktop.addApp(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
    const auto check = [&](QWidget* window, const QString& name) {
        for (DisclosureGroup* group : window->findChildren<DisclosureGroup*>()) {
            group->setExpanded(true);
        }
        test::pumpMainLoop();
        // The whole column of the form, also what is scrolled out of sight.
        for (const SettingsForm* form : window->findChildren<SettingsForm*>()) {
            if (form->isVisibleTo(window)) {
                form->widget()->grab().save(folder + QStringLiteral("/notes-") + name +
                                            QStringLiteral(".png"));
            }
        }
        int checked = 0;
        for (const SettingsNote* note : window->findChildren<SettingsNote*>()) {
            if (!note->isVisibleTo(window) || note->text().isEmpty()) {
                continue;
            }
            ++checked;
            EXPECT_EQ(note->height(), note->heightForWidth(note->width()))
                << name.toStdString() << ": " << note->text().left(40).toStdString() << " at "
                << note->width();
        }
        EXPECT_GT(checked, 0) << name.toStdString();
    };
    desk.controller.show(SettingsTab::general);
    check(desk.controller.window(), QStringLiteral("general"));
    desk.controller.show(SettingsTab::writing);
    check(desk.controller.window(), QStringLiteral("writing"));
    desk.controller.show(SettingsTab::apps);
    check(desk.controller.window(), QStringLiteral("apps"));
    for (const ProviderChoice choice :
         {ProviderChoice::managed, ProviderChoice::claude, ProviderChoice::local}) {
        desk.settings->providerChoice.set(choice);
        desk.controller.show(SettingsTab::provider);
        check(desk.controller.window(), QStringLiteral("advanced-") + choice.rawValue());
    }
    desk.controller.showHelp();
    EXPECT_EQ(desk.controller.helpWindow()->size(), SettingsWindowController::helpSize);
    check(desk.controller.helpWindow(), QStringLiteral("help"));
}

// Saves every window of the settings in its main states, under the desktop's own light palette and
// under a dark one, as PNG files in the build folder for a person to look at.
TEST(SettingsWindowController, Shots) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../settings-shots");
    QDir().mkpath(folder);
    const QPalette original = QApplication::palette();
    QPalette dark(QColor(40, 40, 44), QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Base, QColor(25, 25, 28));
    for (const bool darkTheme : {false, true}) {
        QApplication::setPalette(darkTheme ? dark : original);
        const QString suffix = darkTheme ? QStringLiteral("-dark") : QString();
        WindowDesk desk;
        desk.applications.install(QStringLiteral("org.gnome.TextEditor"),
                                  {QStringLiteral("/x.desktop"), QStringLiteral("Text Editor"), {}, {}});
        desk.desktop.addApp(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
        desk.policies->setEnabled(false, QStringLiteral("org.mozilla.firefox"));
        const auto shoot = [&](QWidget* window, const QString& name) {
            test::pumpMainLoop();
            window->grab().save(folder + u'/' + name + suffix + QStringLiteral(".png"));
        };
        desk.controller.show();
        shoot(desk.controller.window(), QStringLiteral("general-managed"));
        desk.settings->providerChoice.set(ProviderChoice::claude);
        desk.shortcuts.setShortcut(QStringLiteral("fix"),
                                   KeyboardShortcut{40, EventFlag::command | EventFlag::shift});
        if (auto* general = qobject_cast<GeneralSettingsView*>(desk.controller.settingsView()->pane())) {
            general->customShortcutGroup()->setExpanded(true);
        }
        shoot(desk.controller.window(), QStringLiteral("general-claude"));
        desk.controller.show(SettingsTab::writing);
        shoot(desk.controller.window(), QStringLiteral("writing-experience"));
        desk.setZubExperience(false);
        desk.settings->setBackgroundBehavior(BackgroundBehavior::suggest);
        desk.settings->customInstructions.set(QString(620, u'x'));
        desk.controller.show(SettingsTab::general);
        desk.controller.show(SettingsTab::writing);
        shoot(desk.controller.window(), QStringLiteral("writing-classic"));
        desk.controller.show(SettingsTab::apps);
        if (auto* apps = qobject_cast<AppsSettingsView*>(desk.controller.settingsView()->pane())) {
            apps->addChosenEntry(QStringLiteral("/nowhere"));
        }
        shoot(desk.controller.window(), QStringLiteral("apps"));
        desk.controller.show(SettingsTab::provider);
        shoot(desk.controller.window(), QStringLiteral("advanced-claude"));
        if (auto* provider = qobject_cast<ProviderSettingsView*>(desk.controller.settingsView()->pane())) {
            provider->keyField()->setText(QStringLiteral("sk-ant-bad"));
            provider->validateAndSave();
            test::pumpMainLoop();
            desk.validator.reject(QStringLiteral("invalid x-api-key"));
        }
        shoot(desk.controller.window(), QStringLiteral("advanced-failed"));
        desk.settings->providerChoice.set(ProviderChoice::managed);
        shoot(desk.controller.window(), QStringLiteral("advanced-managed"));
        desk.controller.showHelp();
        shoot(desk.controller.helpWindow(), QStringLiteral("help"));
        // The settings stay light on paper whatever the application palette says.
        const QImage image = desk.controller.window()->grab().toImage();
        EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3).name(), QStringLiteral("#fffaf2"));
    }
    QApplication::setPalette(original);
}

// A build without the managed service, with the local tools in effect: General, Advanced and Help
// name the local tools and what they do, and none of them speaks of an on-device model or of a
// beta this build does not have. Saves what it looked at next to the other shots.
TEST(SettingsWindowController, ABuildWithoutTheServiceNamesTheLocalTools) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../settings-shots");
    QDir().mkpath(folder);
    test::SettingsDesk desk(false);
    desk.setZubExperience(false);
    desk.defaults.set(QStringLiteral("enableZubAutomatic"), PlistValue(false));
    SettingsWindowController controller(desk.services());
    ASSERT_EQ(desk.settings->providerChoice.value(), ProviderChoice::local);
    // Every text the window shows, with its disclosure groups opened.
    const auto shownTexts = [](QWidget* window) {
        for (DisclosureGroup* group : window->findChildren<DisclosureGroup*>()) {
            group->setExpanded(true);
        }
        test::pumpMainLoop();
        QStringList texts;
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            if (label->isVisibleTo(window) && !label->text().isEmpty()) {
                texts << label->text();
            }
        }
        // The pickers' rows, but for the managed service's, which says that this build lacks it.
        for (const QComboBox* picker : window->findChildren<QComboBox*>()) {
            for (int row = 0; row < picker->count(); ++row) {
                if (!picker->itemText(row).endsWith(QStringLiteral(", not in this build"))) {
                    texts << picker->itemText(row);
                }
            }
        }
        return texts.join(u'\n');
    };
    const auto check = [&](QWidget* window, const QString& name, const QStringList& expected) {
        const QString texts = shownTexts(window);
        // The whole column of the form, also what is scrolled out of sight.
        for (const SettingsForm* form : window->findChildren<SettingsForm*>()) {
            if (form->isVisibleTo(window)) {
                form->widget()->grab().save(folder + QStringLiteral("/local-") + name +
                                            QStringLiteral(".png"));
            }
        }
        for (const QString& wrong : {QStringLiteral("On-device"), QStringLiteral("on-device AI"),
                                     QStringLiteral("not available on Linux"), QStringLiteral("free beta")}) {
            EXPECT_FALSE(texts.contains(wrong)) << name.toStdString() << ": " << wrong.toStdString();
        }
        for (const QString& text : expected) {
            EXPECT_TRUE(texts.contains(text)) << name.toStdString() << ": " << text.toStdString();
        }
    };
    controller.show(SettingsTab::general);
    check(controller.window(), QStringLiteral("general"),
          {QStringLiteral("Local tools (on this computer)"),
           QStringLiteral("With the local tools as the connection, the double tap fixes spelling."),
           QStringLiteral("Double-tap right Ctrl to fix spelling with the local tools.")});
    controller.show(SettingsTab::provider);
    check(controller.window(), QStringLiteral("advanced"),
          {QStringLiteral("Local tools (on this computer)"),
           QStringLiteral(
               "Spelling, calculations and dates, lists and letter case. Nothing leaves this computer."),
           QStringLiteral("The local tools never use the web.")});
    controller.showHelp();
    check(controller.helpWindow(), QStringLiteral("help"),
          {QStringLiteral("With the local tools (spelling, calculations and dates, lists and letter case), "
                          "nothing leaves this computer.")});
}

} // namespace
} // namespace tazel
