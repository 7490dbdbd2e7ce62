#pragma once

#include "App/SettingsWindow/SettingsForm.h"
#include "App/SettingsWindow/SettingsServices.h"

#include <QAbstractButton>

#include <functional>
#include <memory>

namespace tazel {

class FeedbackAddressDialog;
class ShortcutHelp;

// The content of the help window: how to trigger the program, its commands, where to grant the
// Accessibility permission and how text is handled; offers to replay the introduction and to send
// feedback. Drawn light on the paper colour whatever the desktop's theme.
class TazelHelpView final : public SettingsForm {
    Q_OBJECT
public:
    TazelHelpView(const SettingsServices& services, std::function<void()> replayOnboarding,
                  QWidget* parent = nullptr);
    ~TazelHelpView() override;

    ShortcutHelp* shortcutHelp() const { return help_; }
    QAbstractButton* replayButton() const { return replay_; }
    QAbstractButton* feedbackLink() const { return feedback_; }
    QAbstractButton* accessibilityButton() const { return accessibility_; }
    // Shown when no application took the feedback mail; none before that.
    FeedbackAddressDialog* feedbackAddress() const { return feedbackAddress_.get(); }

private:
    std::function<void()> replayOnboarding_;
    ShortcutHelp* help_ = nullptr;
    QAbstractButton* replay_ = nullptr;
    QAbstractButton* feedback_ = nullptr;
    QAbstractButton* accessibility_ = nullptr;
    std::unique_ptr<FeedbackAddressDialog> feedbackAddress_;
};

} // namespace tazel
