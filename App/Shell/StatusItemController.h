#pragma once

#include "App/Shell/StatusItemAppearance.h"
#include "TazelKit/Engine/Fix/WritingMode.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace tazel {

class Accessibility;
class FeedbackAddressDialog;
class StatusItemHost;
class UserDefaults;
class Workspace;

// The program's one permanent presence on screen: the status item and its menu. Builds the menu
// once (its shape follows the rollout switch as it stood then), shows the program's state in the
// item's image, opacity and tool tip, and turns menu choices into calls of the callbacks that the
// composition root sets; an unset callback makes its item do nothing.
class StatusItemController final : public QObject {
    Q_OBJECT
public:
    struct Services {
        StatusItemHost& host;
        // The rollout switches (read when the menu is built and at every `setMode`).
        const UserDefaults& defaults;
        Accessibility& accessibility;
        // Opens the feedback mail (false when nothing took it: the address is shown instead).
        Workspace& workspace;
    };

    explicit StatusItemController(Services services);
    ~StatusItemController() override;

    std::function<void()> onRunDefault;
    std::function<void()> onAllActions;
    std::function<void()> onFixNow;
    std::function<void()> onUndo;
    std::function<void()> onTogglePause;
    std::function<void()> onReplayOnboarding;
    std::function<void()> onOpenSettings;
    std::function<void()> onOpenHelp;
    std::function<void()> onOpenAbout;
    std::function<void()> onToggleApp;
    std::function<void()> onQuit;

    // "Check for Updates…" is shown exactly while this callback is set.
    void setOnCheckForUpdates(std::function<void()> callback);
    const std::function<void()>& onCheckForUpdates() const { return onCheckForUpdates_; }

    // The never-touch item: "Never touch " and the application's name ("this app" without one),
    // checked when disabled, enabled only with a name.
    void setAppDisabled(bool disabled, const std::optional<QString>& appName);
    // The mode line of the tool tip and the default item's title, while the decision-service
    // experience is off; with it on the line reads "Ready".
    void setMode(WritingMode mode, const std::optional<QString>& appName);
    // With the local tools as the connection the default item runs a spelling fix whatever the
    // mode: the mode line names the local tools, and the item says what it does.
    void setLocalTools(bool localTools);

    bool busy() const { return state_.busy; }
    bool checking() const { return state_.checking; }
    bool paused() const { return state_.paused; }
    bool needsPermission() const { return state_.needsPermission; }
    const QString& modeDescription() const { return state_.modeDescription; }
    void setBusy(bool busy);
    void setChecking(bool checking);
    void setPaused(bool paused);
    void setNeedsPermission(bool needsPermission);

    // Whether the menu is open now.
    bool menuIsOpen() const { return menuIsOpen_; }
    StatusItemAppearance appearance() const { return StatusItemAppearance::of(state_); }

    QMenu& menu() const { return *menu_; }
    QAction& appMenuItem() const { return *appMenuItem_; }
    QAction& defaultActionMenuItem() const { return *defaultActionMenuItem_; }
    QAction& pauseMenuItem() const { return *pauseMenuItem_; }
    QAction& updatesMenuItem() const { return *updatesMenuItem_; }
    QAction& permissionMenuItem() const { return *permissionMenuItem_; }
    // Shown when no application took the feedback mail; none before that.
    FeedbackAddressDialog* feedbackAddress() const { return feedbackAddress_.get(); }

    // Draws the item from the current state.
    void render();

private:
    void buildMenu();
    QAction* addItem(QMenu& menu, const QString& title,
                     std::function<void()> StatusItemController::*callback);
    void sendFeedback();
    void openAccessibilitySettings();
    void showMode();

    Services services_;
    std::unique_ptr<QMenu> menu_;
    QAction* appMenuItem_ = nullptr;
    QAction* defaultActionMenuItem_ = nullptr;
    QAction* pauseMenuItem_ = nullptr;
    QAction* updatesMenuItem_ = nullptr;
    QAction* permissionMenuItem_ = nullptr;
    std::function<void()> onCheckForUpdates_;
    StatusItemAppearance::State state_;
    bool menuIsOpen_ = false;
    std::optional<WritingMode> mode_;
    std::optional<QString> appName_;
    bool localTools_ = false;
    std::unique_ptr<FeedbackAddressDialog> feedbackAddress_;
};

} // namespace tazel
