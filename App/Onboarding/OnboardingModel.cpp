/*
 * Runs the introduction as a small state machine whose steps change through setStep. A try starts
 * in runTryIt, runs as a task, returns to the main thread and ends in apply; a success sets
 * hasTried, which lets advance leave the first step. Trust then decides between the Accessibility
 * and done steps, and the poll moves the former on once access is granted. Cancellation and a
 * generation number together keep the result of an abandoned try from reaching the state.
 */
#include "App/Onboarding/OnboardingModel.h"

#include "Platform/GlobalShortcuts.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Support/Error.h"
#include "TazelKit/Support/ErrorMessage.h"
#include "TazelKit/Zub/ZubExperience.h"

namespace tazel {

namespace {

QString describe(const std::exception_ptr& error) {
    return errorMessage(error, QStringLiteral("Something went wrong. Your text is safe."));
}

} // namespace

OnboardingModel::OnboardingModel(SettingsStore& settings, const UserDefaults& rollout,
                                 const GlobalShortcuts& shortcuts, Clock& clock, FixText fixText, bool replay,
                                 Trust trust)
    : settings_(settings)
    , rollout_(rollout)
    , shortcuts_(shortcuts)
    , clock_(clock)
    , fixText_(std::move(fixText))
    , replay_(replay)
    , trust_(std::move(trust)) {
    deferredExample_.setSilently(!replay_ && settings_.onboardingDeferredDemo.value());
    if (usesLocalTools()) {
        tryItText_.setSilently(localToolsExample);
    }
    trusted_.setSilently(trust_());
    // True only for a user who finished the introduction before and has since lost access; a
    // replay doesn't count.
    trustWasRevoked_ = settings_.hasCompletedOnboarding.value() && !trusted() && !replay_;
    if (replay_) {
        return;
    }
    // Lost access comes before saved progress, so a user who had finished lands on the
    // Accessibility step whatever number is stored.
    if (settings_.hasCompletedOnboarding.value() && !trusted()) {
        step_.setSilently(Step::accessibility);
    } else if (settings_.onboardingProgress.value() >= 1) {
        // Current trust, not the stored step, picks the page: progress 2 without access resumes at
        // Accessibility, and progress 1 with access goes straight to done. A deferred example
        // still counts as not tried.
        step_.setSilently(trusted() ? Step::done : Step::accessibility);
        setHasTried(!settings_.onboardingDeferredDemo.value());
    }
}

OnboardingModel::~OnboardingModel() {
    task_.cancel();
}

void OnboardingModel::setStep(Step step) {
    step_.set(step);
    if (!replay_) {
        settings_.onboardingProgress.set(static_cast<qint64>(step));
    }
}

// Raises the stored progress to at least 1 but doesn't lower it, so a stored 2 stays 2. A success
// also ends any stored deferral. Passing false leaves the settings alone.
void OnboardingModel::setHasTried(bool tried) {
    hasTried_.set(tried);
    if (tried && !replay_) {
        if (settings_.onboardingProgress.value() < 1) {
            settings_.onboardingProgress.set(1);
        }
        settings_.onboardingDeferredDemo.set(false);
    }
}

QString OnboardingModel::shortcutDescription() const {
    if (settings_.doubleTapRightCommand.value()) {
        return QStringLiteral("Double-tap right Ctrl");
    }
    const std::optional<KeyboardShortcut> fix = shortcuts_.shortcut(HotkeyController::fixName);
    if (!fix) {
        return QStringLiteral("Click Try it");
    }
    return QStringLiteral("Press ") + fix->displayText();
}

// The first match wins. The check for neither double-tap nor recorded shortcut must stay ahead of
// the last two returns: without it shortcutDescription would answer "Click Try it", naming a
// button the done page doesn't have.
QString OnboardingModel::completionInstruction() const {
    if (ZubExperience::isEnabled(rollout_)) {
        return QStringLiteral(
            "Hold right Ctrl in a text field, type what you want, press Return. Changes apply "
            "right away; Shift + double-tap right Ctrl undoes.");
    }
    if (!settings_.doubleTapRightCommand.value() && !shortcuts_.shortcut(HotkeyController::fixName)) {
        return QStringLiteral("Choose Text actions → Fix Focused Text from Tazel’s menu.");
    }
    if (usesLocalTools()) {
        return shortcutDescription() + QStringLiteral(" to fix spelling with the local tools.");
    }
    return shortcutDescription() + QStringLiteral(" for “") + settings_.writingModes.defaultMode().title() +
           QStringLiteral("”.");
}

bool OnboardingModel::usesLocalTools() const {
    return !ZubExperience::isEnabled(rollout_) && settings_.providerChoice.value() == ProviderChoice::local;
}

bool OnboardingModel::isTrying() const {
    return task_.isValid() && !task_.isFinished() && !task_.isCancelled();
}

// Does nothing off the try-it step or while a fix is running, so two fixes don't overlap. Text of
// spaces alone is turned down with a message and starts no task.
void OnboardingModel::runTryIt() {
    if (step() != Step::tryIt || tryItStatus().kind == TryItStatus::Kind::fixing) {
        return;
    }
    const QString text = tryItText();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        tryItStatus_.set(TryItStatus::message(QStringLiteral("Type a short message first."), false));
        return;
    }
    tryItStatus_.set(TryItStatus::fixing());
    // The task remembers this number and compares it on return. If a run gets 5 and the user then
    // edits the text, cancelTryIt makes it 6 and the late result of 5 is dropped.
    const quint64 generation = ++generation_;
    // The task owns its copy of the fix function: the model may go while the fix runs.
    task_ = spawn([this, generation, text, trimmed, fixText = fixText_]() -> Task<void> {
        if (isCancelled()) {
            co_return;
        }
        std::optional<FixOutcome> outcome;
        // The error is kept for later because a coroutine can't await inside a catch handler, and
        // the status may only be set back on the main thread.
        std::exception_ptr error;
        try {
            outcome = co_await fixText(text, InlineAction::rewrite(RewriteInstruction::message(), trimmed));
        } catch (...) {
            error = std::current_exception();
        }
        // Published state belongs to the main thread, so the switch comes before any use of it. In
        // the test that follows, cancellation is asked first because comparing the generation
        // already reads the model.
        co_await resumeOnMain();
        // A cancelled try may belong to a model that is gone: look at nothing else.
        if (isCancelled() || generation != generation_) {
            co_return;
        }
        if (error) {
            tryItStatus_.set(TryItStatus::message(describe(error), false));
        } else if (step() == Step::tryIt) {
            // Without an error the fix has returned, so the outcome holds a value here.
            apply(*outcome, text);
        }
    });
}

// Only a changed text, or a spelling fix with the local tools, replaces the example and can be
// undone. An unchanged text still counts as tried. The other results are failures that leave the
// text and hasTried as they were, so the user can try again.
void OnboardingModel::apply(const FixOutcome& outcome, const QString& sent) {
    switch (outcome.kind()) {
    case FixOutcome::Kind::changed:
        applyFix(outcome.text(), sent, QStringLiteral("Ready to send."));
        break;
    case FixOutcome::Kind::spellingOnly:
        // With the local tools, spelling is the whole fix; otherwise the model was out of reach.
        if (usesLocalTools()) {
            applyFix(outcome.text(), sent, QStringLiteral("Fixed spelling, on this computer."));
        } else {
            tryItStatus_.set(TryItStatus::message(
                QStringLiteral("The connection isn't ready. Your text is safe. Try again."), false));
        }
        break;
    case FixOutcome::Kind::unchanged:
        setHasTried(true);
        tryItStatus_.set(TryItStatus::message(QStringLiteral("Already ready to send."), true));
        break;
    case FixOutcome::Kind::refused:
        tryItStatus_.set(TryItStatus::message(QStringLiteral("Try another short message."), false));
        break;
    }
}

// Keeps the text as it was sent, outer spaces included, so undo restores exactly what the user had
// and not the trimmed form.
void OnboardingModel::applyFix(const QString& fixed, const QString& sent, const QString& status) {
    original_ = sent;
    canUndo_.set(true);
    tryItText_.set(fixed);
    setHasTried(true);
    tryItStatus_.set(TryItStatus::message(status, true));
}

// Cancelling alone might not stop a result already on its way, so the generation moves too. A
// finished message stays on screen; only a running status falls back to idle.
void OnboardingModel::cancelTryIt() {
    ++generation_;
    task_.cancel();
    task_ = AnyTaskHandle();
    if (tryItStatus().kind == TryItStatus::Kind::fixing) {
        tryItStatus_.set(TryItStatus::idle());
    }
}

void OnboardingModel::undoTryIt() {
    cancelTryIt();
    if (step() != Step::tryIt || !original_) {
        return;
    }
    // The exchange empties the kept original, so a second undo stops at the check above. hasTried
    // stays true, and the user can still continue.
    tryItText_.set(*std::exchange(original_, std::nullopt));
    canUndo_.set(false);
    tryItStatus_.set(TryItStatus::message(QStringLiteral("Original restored."), true));
}

// A hand edit makes the kept original out of date, so undo is withdrawn along with any running
// try.
void OnboardingModel::userEditedExample(const QString& text) {
    cancelTryIt();
    tryItText_.set(text);
    original_.reset();
    canUndo_.set(false);
    tryItStatus_.set(TryItStatus::idle());
}

void OnboardingModel::moveOnFromTryIt() {
    // Asks afresh, since the last seen value may date from the constructor.
    trusted_.set(trust_());
    setStep(trusted() ? Step::done : Step::accessibility);
}

void OnboardingModel::advance() {
    switch (step()) {
    case Step::tryIt:
        if (!hasTried()) {
            return;
        }
        cancelTryIt();
        moveOnFromTryIt();
        return;
    case Step::accessibility:
        refreshTrust();
        return;
    case Step::done:
        // Access can be withdrawn while the done page is open, so it is asked once more before
        // completion is recorded.
        if (!trust_()) {
            trusted_.set(false);
            setStep(Step::accessibility);
            return;
        }
        settings_.hasCompletedOnboarding.set(true);
        cancelTryIt();
        // Try and poll both end before the callback, and nothing touches the model after it.
        stopPolling();
        if (onFinished) {
            onFinished();
        }
        return;
    }
}

void OnboardingModel::continueWithLocalTools() {
    if (step() != Step::tryIt || !tryItStatus().isFailure()) {
        return;
    }
    // hasTried stays false on this path; together with the deferral flag that makes the done page
    // show its deferred texts.
    cancelTryIt();
    deferredExample_.set(true);
    if (!replay_) {
        settings_.onboardingDeferredDemo.set(true);
    }
    moveOnFromTryIt();
}

// Ends an earlier poll first, so repeated calls leave one running. The immediate check spares a
// user who already has access the first half-second wait.
void OnboardingModel::startPolling() {
    stopPolling();
    refreshTrust();
    const Duration start = clock_.uptime();
    Clock& clock = clock_;
    poller_ = ScopedTask(spawn([this, &clock, start]() -> Task<void> {
        // A poll cancelled before its first run may belong to a model that is gone already.
        if (isCancelled()) {
            co_return;
        }
        // Ticks stay on the half-second grid from the start, however late one of them runs.
        for (qint64 tick = 1;; ++tick) {
            // A cancelled sleep throws; the exception is swallowed so that the single check on the
            // main thread below ends the loop in every case. Each due time is counted from the
            // start: tick 3 falls at 1.5 seconds even if tick 2 ran late.
            try {
                co_await sleepUntil(clock, start + tick * durationFromSeconds(pollInterval));
            } catch (const CancellationError&) {
            }
            co_await resumeOnMain();
            // A cancelled poll may belong to a model that is gone.
            if (isCancelled()) {
                co_return;
            }
            refreshTrust();
        }
    }));
}

void OnboardingModel::stopPolling() {
    poller_ = ScopedTask();
}

bool OnboardingModel::isPolling() const {
    const AnyTaskHandle& handle = poller_.handle();
    return handle.isValid() && !handle.isFinished() && !handle.isCancelled();
}

// Sets the published value only on a real change, so the half-second poll doesn't make views
// rebuild at each tick. It moves forward only: access lost on the done step changes the flag but
// not the step, which advance handles.
void OnboardingModel::refreshTrust() {
    const bool now = trust_();
    if (now != trusted()) {
        trusted_.set(now);
    }
    if (now && step() == Step::accessibility) {
        setStep(Step::done);
    }
}

} // namespace tazel
