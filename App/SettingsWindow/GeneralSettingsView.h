#pragma once

#include "App/SettingsWindow/SettingsPane.h"
#include "TazelKit/Support/Async/TaskHandle.h"

#include <functional>

class QComboBox;
class QLabel;

namespace tazel {

class DisclosureGroup;
class SettingsNavigation;
class SettingsNote;
class SettingsToggle;
class ShortcutHelp;
class ShortcutRecorder;

// The General tab: the fix gesture and shortcut, start-up and on-screen feedback, and the managed
// service's monthly allowance (refreshed while the window is open and that connection is chosen)
// or the chosen connection.
class GeneralSettingsView final : public SettingsPane {
    Q_OBJECT
public:
    GeneralSettingsView(const SettingsServices& services, SettingsNavigation& navigation,
                        std::function<void()> openConnection, QWidget* parent = nullptr);

    void refresh() override;

    // Grows each time the program becomes active again; the launch-at-login rows then ask the
    // login item's status afresh, so they follow changes made outside the program.
    int loginItemRevision() const { return loginItemRevision_; }
    void noteApplicationActive();

    SettingsToggle* doubleTapToggle() const { return doubleTap_; }
    QComboBox* defaultModePicker() const { return defaultMode_; }
    SettingsNote* localToolsModeNote() const { return localToolsMode_; }
    DisclosureGroup* customShortcutGroup() const { return customShortcut_; }
    ShortcutRecorder* shortcutRecorder() const { return recorder_; }
    ShortcutHelp* shortcutHelp() const { return help_; }
    SettingsToggle* launchAtLoginToggle() const { return launchAtLogin_; }
    QWidget* approvalRow() const { return approvalRow_; }
    SettingsNote* loginItemErrorNote() const { return loginItemError_; }
    SettingsToggle* showFeedbackToggle() const { return showFeedback_; }
    SettingsToggle* showReviewToggle() const { return showReview_; }
    SettingsSection* usageSection() const { return usage_; }
    // The key of the allowance refresh: "<provider>-<revision>-<presented>".
    QString refreshKey() const;

private:
    void buildShortcuts();
    void buildStartup();
    void buildUsage();
    void restartAllowanceRefresh();

    SettingsNavigation& navigation_;
    std::function<void()> openConnection_;
    int loginItemRevision_ = 0;

    SettingsToggle* doubleTap_ = nullptr;
    QComboBox* defaultMode_ = nullptr;
    SettingsNote* localToolsMode_ = nullptr;
    DisclosureGroup* customShortcut_ = nullptr;
    ShortcutRecorder* recorder_ = nullptr;
    ShortcutHelp* help_ = nullptr;

    SettingsToggle* launchAtLogin_ = nullptr;
    QWidget* approvalRow_ = nullptr;
    SettingsNote* loginItemError_ = nullptr;
    SettingsToggle* showFeedback_ = nullptr;
    SettingsToggle* showReview_ = nullptr;

    SettingsSection* usage_ = nullptr;
    QWidget* managedRows_ = nullptr;
    QWidget* figures_ = nullptr;
    QLabel* used_ = nullptr;
    QLabel* remaining_ = nullptr;
    SettingsNote* noStatus_ = nullptr;
    QWidget* exhaustedRow_ = nullptr;
    SettingsNote* exhaustedNote_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QLabel* errorText_ = nullptr;
    SettingsNote* updating_ = nullptr;
    QAbstractButton* refreshButton_ = nullptr;
    QWidget* otherRows_ = nullptr;
    QLabel* connection_ = nullptr;

    QString refreshKey_;
    ScopedTask allowanceRefresh_;
};

} // namespace tazel
