/*
 * Builds the tray menu once, then keeps the item in step with the program's state. The state
 * setters write into one shared state and end in `render()`, which works out the whole appearance
 * anew and hands image and tool tip to the host. Menu choices run the other way: a triggered
 * action looks up its callback at that moment and calls it if set. The menu's shape is fixed at
 * construction, but the rollout switch is read again whenever the mode is shown, so the actions
 * that setters touch exist in both shapes.
 */
#include "App/Shell/StatusItemController.h"

#include "App/SettingsWindow/FeedbackAddressDialog.h"
#include "App/Shell/StatusItemHost.h"
#include "App/Shell/StatusItemIcon.h"
#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"
#include "TazelKit/Settings/TazelSupport.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Zub/ZubExperience.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace tazel {

StatusItemController::StatusItemController(Services services)
    : services_(services)
    , menu_(std::make_unique<QMenu>()) {
    // Only a warning: the menu and the state are still set up, so the rest of the program can use
    // the controller as usual.
    if (!services_.host.isAvailable()) {
        qCWarning(Log::app) << "The desktop shows no status items (no system tray); the Tazel menu is "
                               "not visible. On GNOME, enable the AppIndicator extension.";
    }
    // The menu is filled before the host gets it, and the first image and tool tip are set before
    // the item is shown, so it never appears blank.
    buildMenu();
    services_.host.setMenu(menu_.get());
    render();
    services_.host.show();
}

// Defined here because the header only forward-declares `QMenu` and `FeedbackAddressDialog`, and
// `unique_ptr` needs the complete types to delete them.
StatusItemController::~StatusItemController() = default;

// Takes a pointer to the callback member, not a copy of the function. The menu is built in the
// constructor, when the callbacks are still empty; reading the member at each trigger lets them be
// set or replaced later.
QAction* StatusItemController::addItem(QMenu& menu, const QString& title,
                                       std::function<void()> StatusItemController::*callback) {
    QAction* action = menu.addAction(title);
    connect(action, &QAction::triggered, this, [this, callback] {
        if (const auto& call = this->*callback) {
            call();
        }
    });
    return action;
}

void StatusItemController::buildMenu() {
    QMenu& menu = *menu_;
    permissionMenuItem_ = menu.addAction(QStringLiteral("Accessibility permission needed"));
    connect(permissionMenuItem_, &QAction::triggered, this, [this] { openAccessibilitySettings(); });
    permissionMenuItem_->setVisible(false);

    pauseMenuItem_ = addItem(menu, QStringLiteral("Pause Tazel"), &StatusItemController::onTogglePause);

    // Decides the menu's shape for the controller's whole life; a later change of the switch
    // alters the mode text but moves no items.
    if (ZubExperience::isEnabled(services_.defaults)) {
        addItem(menu, QStringLiteral("Ask Tazel\u2026"), &StatusItemController::onAllActions);
        addItem(menu, QStringLiteral("Undo Last Fix"), &StatusItemController::onUndo);
        appMenuItem_ = addItem(menu, {}, &StatusItemController::onToggleApp);
        // The item exists in both shapes; only this one shows it.
        defaultActionMenuItem_ = new QAction(QStringLiteral("Use Message"), menu_.get());
    } else {
        QMenu* textActions = menu.addMenu(QStringLiteral("Text actions"));
        textActions->setTitle(QStringLiteral("Text actions"));
        defaultActionMenuItem_ =
            addItem(*textActions, QStringLiteral("Use Message"), &StatusItemController::onRunDefault);
        addItem(*textActions, QStringLiteral("Switch mode\u2026"), &StatusItemController::onAllActions);
        textActions->addSeparator();
        addItem(*textActions, QStringLiteral("Fix Focused Text"), &StatusItemController::onFixNow);
        addItem(*textActions, QStringLiteral("Undo Last Fix"), &StatusItemController::onUndo);
        // Created without being added to a menu, so this shape does not show it. It must exist all
        // the same, because `setAppDisabled` writes to it without a null check.
        appMenuItem_ = new QAction(menu_.get());
        connect(appMenuItem_, &QAction::triggered, this, [this] {
            if (onToggleApp) {
                onToggleApp();
            }
        });
    }
    appMenuItem_->setCheckable(true);
    // Gives the item its first title, "Never touch this app", unchecked and disabled until an
    // application is named. It has to follow the creation of the item in either branch.
    setAppDisabled(false, std::nullopt);

    menu.addSeparator();
    QAction* settings =
        addItem(menu, QStringLiteral("Settings\u2026"), &StatusItemController::onOpenSettings);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));

    QMenu* help = menu.addMenu(QStringLiteral("Help"));
    addItem(*help, QStringLiteral("Tazel Help"), &StatusItemController::onOpenHelp);
    QAction* feedback = help->addAction(QStringLiteral("Send feedback\u2026"));
    connect(feedback, &QAction::triggered, this, [this] { sendFeedback(); });
    addItem(*help, QStringLiteral("Try Tazel\u2026"), &StatusItemController::onReplayOnboarding);
    help->addSeparator();
    updatesMenuItem_ = help->addAction(QStringLiteral("Check for Updates\u2026"));
    // Connected by hand because `addItem` takes only the public callback members of one type by
    // pointer and calls them directly, while this callback is set through a setter that also
    // governs the item's visibility.
    connect(updatesMenuItem_, &QAction::triggered, this, [this] {
        if (onCheckForUpdates_) {
            onCheckForUpdates_();
        }
    });
    updatesMenuItem_->setVisible(false);
    addItem(*help, QStringLiteral("About Tazel"), &StatusItemController::onOpenAbout);

    menu.addSeparator();
    QAction* quit = addItem(menu, QStringLiteral("Quit Tazel"), &StatusItemController::onQuit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { menuIsOpen_ = true; });
    connect(menu_.get(), &QMenu::aboutToHide, this, [this] { menuIsOpen_ = false; });
}

void StatusItemController::setOnCheckForUpdates(std::function<void()> callback) {
    onCheckForUpdates_ = std::move(callback);
    // Tests the member, not the parameter, which has just been moved from. An empty callback hides
    // the item again.
    updatesMenuItem_->setVisible(static_cast<bool>(onCheckForUpdates_));
}

void StatusItemController::setAppDisabled(bool disabled, const std::optional<QString>& appName) {
    appMenuItem_->setText(QStringLiteral("Never touch ") + appName.value_or(QStringLiteral("this app")));
    appMenuItem_->setChecked(disabled);
    appMenuItem_->setEnabled(appName.has_value());
}

void StatusItemController::setMode(WritingMode mode, const std::optional<QString>& appName) {
    mode_ = mode;
    appName_ = appName;
    showMode();
}

// Before the first `setMode` the flag is only stored; `setMode` then shows the text with it taken
// into account.
void StatusItemController::setLocalTools(bool localTools) {
    localTools_ = localTools;
    if (mode_) {
        showMode();
    }
}

// Needs `mode_` to be set, as its title is read without a check; both callers see to that. For the
// application "Mail" with local tools on, the mode line becomes "Local tools for Mail" and the
// default item "Fix Spelling with Local Tools".
void StatusItemController::showMode() {
    if (ZubExperience::isEnabled(services_.defaults)) {
        state_.modeDescription = QStringLiteral("Ready");
    } else {
        const QString title = localTools_ ? QStringLiteral("Local tools") : mode_->title();
        state_.modeDescription = appName_ ? title + QStringLiteral(" for ") + *appName_ : title;
        defaultActionMenuItem_->setText(localTools_ ? QStringLiteral("Fix Spelling with Local Tools")
                                                    : QStringLiteral("Use ") + title);
    }
    render();
}

void StatusItemController::setBusy(bool busy) {
    state_.busy = busy;
    render();
}

void StatusItemController::setChecking(bool checking) {
    state_.checking = checking;
    render();
}

void StatusItemController::setPaused(bool paused) {
    state_.paused = paused;
    render();
}

void StatusItemController::setNeedsPermission(bool needsPermission) {
    state_.needsPermission = needsPermission;
    render();
}

// Image and tool tip come from one appearance value, so they always describe the same state.
void StatusItemController::render() {
    const StatusItemAppearance shown = appearance();
    services_.host.setImage(StatusItemIcon::render(shown));
    services_.host.setToolTip(shown.text);
}

void StatusItemController::sendFeedback() {
    if (services_.workspace.openURL(TazelSupport::feedbackURL())) {
        return;
    }
    qCInfo(Log::app) << "No application opened the feedback mail; showing its address";
    // Made on the first failure and kept, so later failures present the same dialog again.
    if (!feedbackAddress_) {
        feedbackAddress_ = std::make_unique<FeedbackAddressDialog>();
    }
    feedbackAddress_->present();
}

void StatusItemController::openAccessibilitySettings() {
    services_.accessibility.isProcessTrusted(true);
    services_.accessibility.openPermissionSettings();
}

} // namespace tazel
