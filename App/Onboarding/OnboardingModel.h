#pragma once

#include "TazelKit/Engine/Fix/FixOutcome.h"
#include "TazelKit/Engine/LocalTools/InlineAction.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Published.h"
#include "TazelKit/Support/Signal.h"

#include <QString>

#include <functional>
#include <optional>

namespace tazel {

class Clock;
class GlobalShortcuts;
class SettingsStore;
class UserDefaults;

// The state of the first-run introduction: the step shown (try it, Accessibility, done), the
// example message the user may fix on the first step and the outcome of that try, the
// Accessibility trust as last seen, and the progress kept in the settings so that an interrupted
// introduction resumes where it stopped. A model built for a replay behaves the same but writes
// no progress (only "hasCompletedOnboarding" when it finishes).
//
// Main thread only. Every published member announces `objectWillChange` before it changes;
// views rebuild from the new values afterwards. Destroying the model cancels its try and its
// trust poll.
class OnboardingModel {
public:
    // The raw value is what "onboardingProgress" stores.
    enum class Step { tryIt = 0, accessibility = 1, done = 2 };

    // The status line of the try-it step.
    struct TryItStatus {
        enum class Kind { idle, fixing, message };
        Kind kind = Kind::idle;
        QString text;         // `message` only
        bool success = false; // `message` only

        static TryItStatus idle() { return {}; }
        static TryItStatus fixing() { return {Kind::fixing, {}, false}; }
        static TryItStatus message(QString text, bool success) {
            return {Kind::message, std::move(text), success};
        }
        bool isFailure() const { return kind == Kind::message && !success; }
        friend bool operator==(const TryItStatus&, const TryItStatus&) = default;
    };

    // Runs one fix of a text with an inline action; throws the fix path's errors.
    using FixText = std::function<Task<FixOutcome>(QString text, std::optional<InlineAction> action)>;
    using Trust = std::function<bool()>;

    static inline const QString initialExample = QStringLiteral("cant make 3pm, thurs?");
    // The example with the local tools as the connection: they fix spelling, so it has some.
    static inline const QString localToolsExample = QStringLiteral("runing late, see you at teh cafe?");
    static constexpr double pollInterval = 0.5; // seconds

    // `rollout` holds the decision-service switches; `shortcuts` the recorded fix shortcut;
    // `clock` times the trust poll. All must outlive the model. Chooses the start step.
    OnboardingModel(SettingsStore& settings, const UserDefaults& rollout, const GlobalShortcuts& shortcuts,
                    Clock& clock, FixText fixText, bool replay, Trust trust);
    ~OnboardingModel();
    OnboardingModel(const OnboardingModel&) = delete;
    OnboardingModel& operator=(const OnboardingModel&) = delete;

    const Signal<>& objectWillChange() const { return objectWillChange_; }

    Step step() const { return step_.value(); }
    // Writes the step's raw value to "onboardingProgress" unless replaying.
    void setStep(Step step);
    bool trusted() const { return trusted_.value(); }
    const QString& tryItText() const { return tryItText_.value(); }
    const TryItStatus& tryItStatus() const { return tryItStatus_.value(); }
    bool hasTried() const { return hasTried_.value(); }
    bool canUndo() const { return canUndo_.value(); }
    bool deferredExample() const { return deferredExample_.value(); }
    bool trustWasRevoked() const { return trustWasRevoked_; }
    bool replay() const { return replay_; }
    SettingsStore& settings() const { return settings_; }
    const UserDefaults& rollout() const { return rollout_; }

    // How to run a fix: the double-tap, the recorded fix shortcut, or the try button.
    QString shortcutDescription() const;
    // What the done step tells the user to do from now on.
    QString completionInstruction() const;
    // Whether the local tools are the connection: the try is a spelling fix, as the double tap is.
    bool usesLocalTools() const;

    void runTryIt();
    void undoTryIt();
    void cancelTryIt();
    void userEditedExample(const QString& text);
    // The page's main button: "Continue" on the try-it step, "Start typing" on the done step.
    void advance();
    // Skips the example after a failed try.
    void continueWithLocalTools();
    // Checks trust now and then every half second until `stopPolling`.
    void startPolling();
    void stopPolling();
    bool isPolling() const;
    void refreshTrust();
    bool isTrying() const;

    // Called once the introduction completes (the window closes).
    std::function<void()> onFinished;
    // Offered on the try-it page as "Use your own key".
    std::function<void()> onOpenConnection;

private:
    void setHasTried(bool tried);
    void moveOnFromTryIt();
    void apply(const FixOutcome& outcome, const QString& sent);
    void applyFix(const QString& fixed, const QString& sent, const QString& status);

    Signal<> objectWillChange_;
    Published<Step> step_{Step::tryIt, &objectWillChange_};
    Published<bool> trusted_{false, &objectWillChange_};
    Published<QString> tryItText_{initialExample, &objectWillChange_};
    Published<TryItStatus> tryItStatus_{TryItStatus::idle(), &objectWillChange_};
    Published<bool> hasTried_{false, &objectWillChange_};
    Published<bool> canUndo_{false, &objectWillChange_};
    Published<bool> deferredExample_{false, &objectWillChange_};

    SettingsStore& settings_;
    const UserDefaults& rollout_;
    const GlobalShortcuts& shortcuts_;
    Clock& clock_;
    const FixText fixText_;
    const bool replay_;
    const Trust trust_;
    bool trustWasRevoked_ = false;

    std::optional<QString> original_;
    AnyTaskHandle task_;
    quint64 generation_ = 0;
    ScopedTask poller_;
};

} // namespace tazel
