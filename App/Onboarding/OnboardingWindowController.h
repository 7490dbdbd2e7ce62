#pragma once

#include "App/Onboarding/OnboardingModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tazel {

class Accessibility;
class Clock;
class DisplayPreferences;
class GlobalShortcuts;
class OnboardingView;
class SettingsStore;
class UserDefaults;

// The onboarding's top-level window: titled "Tazel", a close button only, not resizable, the
// content's fixed size, the light brand palette whatever the desktop's theme. Closing it only
// hides it; `onClose` runs first.
class OnboardingWindow final : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingWindow(OnboardingView* content);
    OnboardingView* content() const { return content_; }
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    OnboardingView* content_;
};

// Owns the onboarding window: builds a fresh model and window whenever onboarding is shown, brings
// an open window to the front instead of rebuilding it, tells the shell whether the fix gestures
// belong to the try-it step, and stops the model's work when the window closes. The window and the
// model are kept after closing, until the next `show`.
class OnboardingWindowController {
public:
    // What the models and pages stand on; every reference must outlive the controller.
    struct Services {
        SettingsStore& settings;
        const UserDefaults& rollout;
        const GlobalShortcuts& shortcuts;
        Accessibility& accessibility;
        Clock& clock;
        std::shared_ptr<const DisplayPreferences> preferences;
    };

    OnboardingWindowController(Services services, OnboardingModel::FixText fixText);
    ~OnboardingWindowController();
    OnboardingWindowController(const OnboardingWindowController&) = delete;
    OnboardingWindowController& operator=(const OnboardingWindowController&) = delete;

    // Brings an open window to the front unless replaying; otherwise builds a new model and window.
    void show(bool replay);
    // While true the double-tap runs the model's try and Shift with it the model's undo.
    bool wantsHotkey() const;
    // The window is closing: the try is cancelled and the trust poll stopped.
    void windowWillClose();

    OnboardingWindow* window() const { return window_.get(); }
    const std::shared_ptr<OnboardingModel>& model() const { return model_; }
    SettingsStore& settings() const { return services_.settings; }

    // "Use your own key" on the try-it page: called after the window closed.
    std::function<void()> onOpenConnection;

private:
    void stopModel();

    Services services_;
    const OnboardingModel::FixText fixText_;
    std::shared_ptr<OnboardingModel> model_;
    std::unique_ptr<OnboardingWindow> window_;
    // Lets the callbacks handed to a model notice that the controller is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tazel
