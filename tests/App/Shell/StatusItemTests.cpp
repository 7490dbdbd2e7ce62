/*
 * Exercises the tray item from its pure rendering rules up to the controller that drives the icon,
 * tooltip and menu. A recording host takes the place of the tray and keeps what the controller
 * last gave it, while a simulated desktop and temporary settings stand in for the machine. The
 * fixture builds a controller through one helper, which writes the rollout switch first; tests
 * then change state or trigger menu actions and read the outcome from the host, the desktop, the
 * clipboard, the log or the policy store. The last test writes pictures for viewing and asserts
 * only that they were saved.
 */
#include "App/SettingsWindow/FeedbackAddressDialog.h"
#include "App/Shell/NeverTouchToggle.h"
#include "App/Shell/StatusItemController.h"
#include "App/Shell/StatusItemIcon.h"
#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/RecordingStatusItemHost.h"
#include "tests/Common/TemporaryDefaults.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Image = StatusItemAppearance::Image;

// The menu as lines: "title", "-" for a separator, submenus indented, hidden items marked "(hidden)".
QStringList menuLines(const QMenu& menu, const QString& indent = {}) {
    // Recursion adds two spaces per level, and a submenu is announced by its own title in brackets
    // between its item and its entries. A "Help" item with one entry "About" gives "Help", "
    // [Help]", "  About".
    QStringList lines;
    for (const QAction* action : menu.actions()) {
        QString line = indent + (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (!action->isVisible()) {
            line += QStringLiteral(" (hidden)");
        }
        lines << line;
        if (const QMenu* submenu = action->menu()) {
            lines << QStringLiteral("  ") + indent + QStringLiteral("[") + submenu->title() +
                         QStringLiteral("]");
            lines << menuLines(*submenu, indent + QStringLiteral("  "));
        }
    }
    return lines;
}

// Depth-first search by exact text, returning the first match in menu order, or null. Visibility
// is not considered, so hidden items are found too. Most callers dereference the result directly,
// so a title that changes in the menu has to change in the tests as well.
QAction* findAction(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
        if (action->menu()) {
            if (QAction* found = findAction(*action->menu(), text)) {
                return found;
            }
        }
    }
    return nullptr;
}

class StatusItemTest : public ::testing::Test {
protected:
    // Builds the controller with the rollout switch as given.
    StatusItemController& make(bool zubExperience) {
        // Written before the controller is built, because the menu's shape is settled at
        // construction from this switch.
        defaults->set(ZubExperience::enabledKey, PlistValue(zubExperience));
        // A second call in the same test replaces the controller, so a reference returned by the
        // earlier call must not be used afterwards.
        controller = std::make_unique<StatusItemController>(StatusItemController::Services{
            host, defaults.defaults(), desktop.accessibility(), desktop.workspace()});
        return *controller;
    }

    test::TemporaryDefaults defaults;
    SimulatedDesktop desktop;
    test::RecordingStatusItemHost host;
    // Declared last so that it is destroyed first, while the host, desktop and settings it was
    // built with still exist.
    std::unique_ptr<StatusItemController> controller;
};

// One case of the rendering table: the four state flags, then the image, opacity and text expected
// for them. The text is UTF-16 because it holds characters outside ASCII.
struct AppearanceRow {
    const char* name;
    bool busy, checking, paused, needsPermission;
    Image image;
    double opacity;
    const char16_t* text;
};

TEST(StatusItemAppearance, FollowsTheRenderingRules) {
    // The rows with several flags set pin the precedence: missing permission beats paused, paused
    // beats busy, and busy beats checking. Only the brand image is dimmed, so "paused while a fix
    // runs" expects full opacity although busy and checking are both set.
    const AppearanceRow rows[] = {
        {"idle", false, false, false, false, Image::brand, 1.0, u"Tazel \u00B7 Write for Mail"},
        {"busy", true, false, false, false, Image::brand, 0.55, u"Tazel \u2014 Working"},
        {"checking", false, true, false, false, Image::brand, 0.55, u"Tazel \u2014 Checking text"},
        {"busy and checking", true, true, false, false, Image::brand, 0.55, u"Tazel \u2014 Working"},
        {"paused", false, false, true, false, Image::paused, 1.0, u"Tazel \u2014 Paused"},
        {"paused while a fix runs", true, true, true, false, Image::paused, 1.0, u"Tazel \u2014 Paused"},
        {"no permission", false, false, false, true, Image::permissionWarning, 1.0,
         u"Tazel \u2014 Accessibility permission needed"},
        {"no permission and paused", false, false, true, true, Image::permissionWarning, 1.0,
         u"Tazel \u2014 Accessibility permission needed"},
        {"no permission while busy", true, false, false, true, Image::permissionWarning, 1.0,
         u"Tazel \u2014 Accessibility permission needed"},
    };
    for (const AppearanceRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The state is filled by position, so the flags must stay in the order busy, checking,
        // paused, needs permission, with the mode line last.
        const StatusItemAppearance shown = StatusItemAppearance::of(
            {row.busy, row.checking, row.paused, row.needsPermission, QStringLiteral("Write for Mail")});
        EXPECT_EQ(shown.image, row.image);
        EXPECT_DOUBLE_EQ(shown.opacity, row.opacity);
        EXPECT_EQ(shown.text, QString::fromUtf16(row.text));
    }
}

TEST_F(StatusItemTest, RendersEveryStateChangeIntoTheHost) {
    StatusItemController& item = make(false);
    EXPECT_TRUE(host.shown);
    EXPECT_EQ(host.menu, &item.menu());
    // No mode has been set yet, so this is the text for the mode the controller starts with.
    EXPECT_EQ(host.toolTip, QString::fromUtf16(u"Tazel \u00B7 Message"));
    // 44 pixels at a device pixel ratio of 2 make an icon of 22 by 22 logical units.
    EXPECT_EQ(host.image.size(), QSize(44, 44));
    EXPECT_DOUBLE_EQ(host.image.devicePixelRatio(), 2.0);

    // The working opacity is baked into the image: its most opaque pixel is 0.55 as opaque as the
    // brand image's.
    const auto maximumAlpha = [](const QImage& image) {
        int alpha = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
            }
        }
        return alpha;
    };
    const int full = maximumAlpha(host.image);
    // Guards the comparison below: with a faint brand image, 0.55 of its alpha would lie too close
    // to the full value for the tolerance of 3 to tell them apart.
    ASSERT_GT(full, 200);
    item.setBusy(true);
    EXPECT_EQ(host.toolTip, QString::fromUtf16(u"Tazel \u2014 Working"));
    // Alpha is stored in whole steps, hence the tolerance. With a full value of 255 the target is
    // 140.25, so 138 to 143 pass.
    EXPECT_NEAR(maximumAlpha(host.image), full * 0.55, 3);

    // Busy is still set here, so the paused text and the fully opaque image also show that pausing
    // overrides the working look in the controller.
    item.setPaused(true);
    EXPECT_EQ(host.toolTip, QString::fromUtf16(u"Tazel \u2014 Paused"));
    EXPECT_EQ(host.image, StatusItemIcon::render(item.appearance()));
    EXPECT_EQ(maximumAlpha(host.image), 255);
    EXPECT_NE(host.image, StatusItemIcon::tazel());

    // Set on top of busy and paused to show that the permission warning wins. The flags are then
    // cleared again before checking is set, since any one of them left on would hide the "Checking
    // text" line.
    item.setNeedsPermission(true);
    EXPECT_EQ(host.toolTip, QString::fromUtf16(u"Tazel \u2014 Accessibility permission needed"));
    item.setNeedsPermission(false);
    item.setPaused(false);
    item.setBusy(false);
    item.setChecking(true);
    EXPECT_EQ(host.toolTip, QString::fromUtf16(u"Tazel \u2014 Checking text"));
}

TEST_F(StatusItemTest, ModeLinesFollowTheRolloutSwitchAtEachCall) {
    struct Row {
        const char* name;
        bool zubExperience;
        WritingMode mode;
        std::optional<QString> appName;
        const char16_t* text;
        const char* defaultItem;
    };
    // The order of the rows matters, because one controller runs through them all. The last row
    // sets code mode but expects "Use Prompt", the title left by the row before it: with the
    // experience on, a mode change leaves the default item alone.
    const Row rows[] = {
        {"write, no front application", false, WritingMode::write, std::nullopt, u"Tazel \u00B7 Write",
         "Use Write"},
        {"write for Mail", false, WritingMode::write, QStringLiteral("Mail"), u"Tazel \u00B7 Write for Mail",
         "Use Write"},
        {"code for Terminal", false, WritingMode::code, QStringLiteral("Terminal"),
         u"Tazel \u00B7 Code for Terminal", "Use Code"},
        {"prompt", false, WritingMode::prompt, std::nullopt, u"Tazel \u00B7 Prompt", "Use Prompt"},
        // With the experience on, the line says "Ready" and the default item keeps its title.
        {"experience on", true, WritingMode::code, QStringLiteral("Mail"), u"Tazel \u00B7 Ready",
         "Use Prompt"},
    };
    StatusItemController& item = make(false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Changed underneath a running controller and before the mode is set, so the new text
        // shows that the switch is read again on the call and not remembered from construction.
        defaults->set(ZubExperience::enabledKey, PlistValue(row.zubExperience));
        item.setMode(row.mode, row.appName);
        EXPECT_EQ(host.toolTip, QString::fromUtf16(row.text));
        EXPECT_EQ(item.defaultActionMenuItem().text(), QString::fromUtf8(row.defaultItem));
    }
}

// With the local tools as the connection the default item fixes spelling whatever the mode.
TEST_F(StatusItemTest, TheLocalToolsNameThemselvesInTheModeLine) {
    StatusItemController& item = make(false);
    item.setMode(WritingMode::write, QStringLiteral("Mail"));
    // Takes effect without another mode call, and the application name given earlier is kept in
    // the line.
    item.setLocalTools(true);
    EXPECT_EQ(host.toolTip, QString::fromUtf16(u"Tazel \u00B7 Local tools for Mail"));
    EXPECT_EQ(item.defaultActionMenuItem().text(), QStringLiteral("Fix Spelling with Local Tools"));
    item.setMode(WritingMode::code, std::nullopt);
    EXPECT_EQ(host.toolTip, QString::fromUtf16(u"Tazel \u00B7 Local tools"));
    // Code mode was set while the local tools were on. Its return here shows that the controller
    // remembers the mode even while the line does not show it.
    item.setLocalTools(false);
    EXPECT_EQ(host.toolTip, QString::fromUtf16(u"Tazel \u00B7 Code"));
    EXPECT_EQ(item.defaultActionMenuItem().text(), QStringLiteral("Use Code"));
}

TEST_F(StatusItemTest, MenuShapeIsFixedAtLaunch) {
    // The updates item is listed as hidden because no callback for it has been set, and the
    // permission item because permission is not reported as missing.
    const QStringList experienceOn{
        "Accessibility permission needed (hidden)",
        "Pause Tazel",
        "Ask Tazel\u2026",
        "Undo Last Fix",
        "Never touch this app",
        "-",
        "Settings\u2026",
        "Help",
        "  [Help]",
        "  Tazel Help",
        "  Send feedback\u2026",
        "  Try Tazel\u2026",
        "  -",
        "  Check for Updates\u2026 (hidden)",
        "  About Tazel",
        "-",
        "Quit Tazel",
    };
    StatusItemController& item = make(true);
    EXPECT_EQ(menuLines(item.menu()), experienceOn);
    // Switching the experience off while running changes the routes, not the menu.
    defaults->set(ZubExperience::enabledKey, PlistValue(false));
    // Makes the controller render once more with the switch off, so that a menu which followed the
    // switch would show the difference in the next check.
    item.setMode(WritingMode::write, QStringLiteral("Mail"));
    EXPECT_EQ(menuLines(item.menu()), experienceOn);

    // This replaces the first controller, so `item` is not used from here on.
    StatusItemController& classic = make(false);
    EXPECT_EQ(menuLines(classic.menu()), (QStringList{"Accessibility permission needed (hidden)",
                                                      "Pause Tazel",
                                                      "Text actions",
                                                      "  [Text actions]",
                                                      "  Use Message",
                                                      "  Switch mode\u2026",
                                                      "  -",
                                                      "  Fix Focused Text",
                                                      "  Undo Last Fix",
                                                      "-",
                                                      "Settings\u2026",
                                                      "Help",
                                                      "  [Help]",
                                                      "  Tazel Help",
                                                      "  Send feedback\u2026",
                                                      "  Try Tazel\u2026",
                                                      "  -",
                                                      "  Check for Updates\u2026 (hidden)",
                                                      "  About Tazel",
                                                      "-",
                                                      "Quit Tazel"}));
    EXPECT_EQ(findAction(classic.menu(), "Settings\u2026")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(findAction(classic.menu(), "Quit Tazel")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The item's visibility follows its callback: setting one shows it, and clearing it with null
    // hides it again.
    classic.setOnCheckForUpdates([] {});
    EXPECT_TRUE(classic.updatesMenuItem().isVisible());
    classic.setOnCheckForUpdates(nullptr);
    EXPECT_FALSE(classic.updatesMenuItem().isVisible());
}

TEST_F(StatusItemTest, ItemsCallTheirCallbacksAndNothingWhenUnset) {
    StatusItemController& item = make(false);
    // The titles are those of the classic menu in its starting mode, which is why the controller
    // is built with the experience off and "Use Message" is looked up. The items are triggered in
    // list order, and the expected calls further down rely on that order.
    const auto chooseEveryItem = [&] {
        for (const char* title : {"Pause Tazel", "Use Message", "Switch mode\u2026", "Fix Focused Text",
                                  "Undo Last Fix", "Settings\u2026", "Tazel Help", "Try Tazel\u2026",
                                  "Check for Updates\u2026", "About Tazel", "Quit Tazel"}) {
            findAction(item.menu(), QString::fromUtf8(title))->trigger();
        }
    };
    // Unset callbacks: choosing every item does nothing (and does not crash).
    chooseEveryItem();

    QStringList called;
    // Each callback holds the list by reference and the name as a pointer, which is fine for
    // string literals since they outlive the test.
    const auto record = [&](const char* name) { return [&called, name] { called << name; }; };
    item.onTogglePause = record("pause");
    item.onRunDefault = record("default");
    item.onAllActions = record("all");
    item.onFixNow = record("fix");
    item.onUndo = record("undo");
    item.onOpenSettings = record("settings");
    item.onOpenHelp = record("help");
    item.onReplayOnboarding = record("onboarding");
    item.onOpenAbout = record("about");
    item.onQuit = record("quit");
    // Goes through a setter, unlike the plain callback members above, because it also changes
    // whether the item is visible.
    item.setOnCheckForUpdates(record("updates"));
    chooseEveryItem();
    EXPECT_EQ(called, (QStringList{"pause", "default", "all", "fix", "undo", "settings", "help", "onboarding",
                                   "updates", "about", "quit"}));
}

TEST_F(StatusItemTest, PermissionItemPromptsAndOpensTheDesktopSettings) {
    StatusItemController& item = make(true);
    desktop.accessibility().setTrusted(false);
    // A single choice is expected to do both things: show the system's prompt and open the
    // settings page.
    item.permissionMenuItem().trigger();
    EXPECT_EQ(desktop.accessibility().promptsShown(), 1);
    EXPECT_EQ(desktop.accessibility().permissionSettingsOpened(), 1);
}

TEST_F(StatusItemTest, SendFeedbackOpensTheFeedbackMail) {
    StatusItemController& item = make(true);
    findAction(item.menu(), "Send feedback\u2026")->trigger();
    // Stops the test here if nothing was opened, since taking the front of an empty list is
    // undefined.
    ASSERT_EQ(desktop.workspace().openedURLs().size(), 1);
    const QUrl mail = desktop.workspace().openedURLs().front();
    EXPECT_EQ(mail.scheme(), "mailto");
    // Fully decoded, so that an encoded space in the subject compares equal to a plain one.
    EXPECT_EQ(QUrlQuery(mail).queryItemValue("subject", QUrl::FullyDecoded), "Tazel feedback");
}

TEST_F(StatusItemTest, WithoutAMailApplicationFeedbackShowsTheAddressReadyToCopy) {
    StatusItemController& item = make(true);
    // Makes the desktop refuse to open links, which sends the same menu item down its fallback
    // path to the dialog.
    desktop.workspace().setOpensURLs(false);
    findAction(item.menu(), "Send feedback\u2026")->trigger();
    const FeedbackAddressDialog* dialog = item.feedbackAddress();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->addressField()->text(), QStringLiteral("support@hethan.com"));
    // The whole address is already selected, so the user can copy it with the keyboard without
    // using the button.
    EXPECT_EQ(dialog->addressField()->selectedText(), dialog->addressField()->text());
    dialog->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("support@hethan.com"));
    EXPECT_EQ(dialog->copyButton()->text(), QStringLiteral("Copied"));

    // Asked again, the same window comes back ready to copy.
    dialog->copyButton()->parentWidget()->window()->close();
    findAction(item.menu(), "Send feedback\u2026")->trigger();
    // Compares pointers: the dialog is kept and shown again, not rebuilt, and its button has gone
    // back from "Copied" to its first label.
    EXPECT_EQ(item.feedbackAddress(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->copyButton()->text(), QStringLiteral("Copy Address"));
}

TEST_F(StatusItemTest, MenuIsOpenFollowsTheMenu) {
    StatusItemController& item = make(true);
    EXPECT_FALSE(item.menuIsOpen());
    // Unlike exec(), popup() returns at once, so the test can look at the menu while it is open.
    item.menu().popup(QPoint(10, 10));
    EXPECT_TRUE(item.menuIsOpen());
    item.menu().hide();
    EXPECT_FALSE(item.menuIsOpen());
}

TEST_F(StatusItemTest, NeverTouchTogglesTheFrontApplication) {
    // Built on the same settings as the controller. It is handed to each toggle, so the assertions
    // read the very store that the toggle writes.
    AppPolicyStore policies(defaults.defaults());
    StatusItemController& item = make(true);
    const auto notes = desktop.addApp(QStringLiteral("com.example.Notes"), QStringLiteral("Notes"));
    // Starts from a policy other than the default, so that toggling back has to restore this one
    // and not merely clear the entry.
    policies.set(AppPolicy::pasteboard, "com.example.Notes");

    // No front application: the item reads "this app" and is disabled; toggling does nothing.
    item.setAppDisabled(false, std::nullopt);
    EXPECT_EQ(item.appMenuItem().text(), "Never touch this app");
    EXPECT_FALSE(item.appMenuItem().isEnabled());
    NeverTouchToggle::toggle(nullptr, policies, item);
    EXPECT_EQ(policies.policy("com.example.Notes"), AppPolicy::pasteboard);

    NeverTouchToggle::toggle(notes, policies, item);
    EXPECT_EQ(policies.policy("com.example.Notes"), AppPolicy::disabled);
    EXPECT_EQ(item.appMenuItem().text(), "Never touch Notes");
    EXPECT_TRUE(item.appMenuItem().isChecked());
    EXPECT_TRUE(item.appMenuItem().isEnabled());

    // The second toggle undoes the first: pasteboard became disabled, and now becomes pasteboard
    // again.
    NeverTouchToggle::toggle(notes, policies, item);
    EXPECT_EQ(policies.policy("com.example.Notes"), AppPolicy::pasteboard);
    EXPECT_FALSE(item.appMenuItem().isChecked());

    // An application without an identifier is left alone.
    const auto anonymous = desktop.addApp(std::nullopt, QStringLiteral("Anonymous"));
    // Neither the check mark nor the title moves, so the item still names Notes from the toggle
    // before.
    NeverTouchToggle::toggle(anonymous, policies, item);
    EXPECT_FALSE(item.appMenuItem().isChecked());
    EXPECT_EQ(item.appMenuItem().text(), "Never touch Notes");
}

TEST_F(StatusItemTest, WarnsOnceWhenTheDesktopHasNoTray) {
    // The capture and the missing tray both have to be in place before the controller is built,
    // because the warning is given during construction.
    test::LogCapture log;
    host.available = false;
    make(true);
    EXPECT_EQ(log.entries("com.hethan.vossel.app").size(), 1u);
    EXPECT_TRUE(log.contains("com.hethan.vossel.app", QtWarningMsg, u"no system tray"));
}

// Saves the item's images on a light and a dark panel, and the open menu, under build/shell-shots
// for a person to look at.
TEST_F(StatusItemTest, Shots) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../shell-shots");
    // Creates missing parent folders too; saving an image does not create folders by itself.
    QDir().mkpath(folder);
    StatusItemController& item = make(false);
    const std::vector<std::pair<const char*, StatusItemAppearance::State>> states = {
        {"idle", {}},
        {"busy", {true, false, false, false, "Message"}},
        {"paused", {false, false, true, false, "Message"}},
        {"permission", {false, false, false, true, "Message"}},
    };
    // Four states give 4 * 48 + 8 = 200 pixels in width, and two rows of 44 plus 12 give a height
    // of 100. The two fills below, 50 pixels high each, therefore cover the whole image, which
    // starts out uninitialised.
    QImage strip(static_cast<int>(states.size()) * 48 + 8, 2 * 44 + 12, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&strip);
        painter.fillRect(0, 0, strip.width(), 50, QColor(236, 236, 236));
        painter.fillRect(0, 50, strip.width(), 50, QColor(36, 36, 40));
        int x = 4;
        for (const auto& [name, state] : states) {
            const QImage image = StatusItemIcon::render(StatusItemAppearance::of(state));
            QImage unscaled = image;
            // With the ratio left at 2 the painter would draw each 44-pixel image at 22 by 22; a
            // ratio of 1 keeps every pixel.
            unscaled.setDevicePixelRatio(1);
            // Each icon sits 3 pixels below the top of its band, at y 3 to 46 on the light one and
            // 53 to 96 on the dark one. The columns start at x 4, 52, 100 and 148.
            painter.drawImage(QPoint(x, 3), unscaled);
            painter.drawImage(QPoint(x, 53), unscaled);
            x += 48;
        }
    }
    EXPECT_TRUE(strip.save(folder + QStringLiteral("/status-item-states.png")));
    item.setMode(WritingMode::write, QStringLiteral("Mail"));
    // The menu is never shown in this test, so its style and size are settled by hand before it is
    // grabbed.
    item.menu().ensurePolished();
    item.menu().adjustSize();
    EXPECT_TRUE(item.menu().grab().save(folder + QStringLiteral("/status-menu.png")));
}

} // namespace
} // namespace tazel
