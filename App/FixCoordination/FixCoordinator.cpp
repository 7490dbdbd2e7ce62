/*
 * Decides whether a trigger becomes a fix or an undo, and holds the tasks that do the work. A fix
 * passes the trust, pause and busy checks in that order, and the first that fails ends it. Past
 * them the busy flag is set before the task is spawned, so a second trigger is turned away even if
 * the first task has not run yet. The task calls `performFix` or `performUndo` and then clears the
 * flag. Action-bar picks wait in tasks of their own and enter through `runFix`, so they meet the
 * same checks.
 */
#include "App/FixCoordination/FixCoordinator.h"

#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Overlay/WindowAnchor.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/ErrorMessage.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AccessibilityPermission.h"
#include "TazelKit/TextAccess/CaretAnchor.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"

namespace tazel {

// `engine_` is declared before `requests_` in the class and so is initialised first. The default
// scheduler is therefore built over the member, not over the parameter `engine`, which has been
// moved from by then. Swapping the two members would break this.
FixCoordinator::FixCoordinator(Services services, FixEngine engine,
                               std::shared_ptr<FixRequestScheduler> requests)
    : platform_(services.platform)
    , clock_(services.clock)
    , settings_(services.settings)
    , textAccess_(services.textAccess)
    , engine_(std::move(engine))
    , requests_(requests ? std::move(requests) : FixRequestScheduler::standard(engine_, services.clock))
    , hud_(services.hud)
    , undoStore_(services.undoStore)
    , activity_(services.activity)
    , ax_(services.platform, std::make_shared<CGKeystrokeSender>(services.platform.keyboard),
          services.platform.pasteboard, services.writeEngine)
    , frontmost_(services.platform.workspace, services.ownBundleID) {
    // A fix that works under the old writing mode stops and shows nothing more.
    modeObserver_ = settings_.writingModes.objectWillChange().subscribe([this] {
        // The handle is empty until the first fix. An undo under way and picks that wait are left
        // alone.
        if (currentTask_.isValid()) {
            currentTask_.cancel();
        }
        hud_.hide();
    });
}

FixCoordinator::~FixCoordinator() {
    // The observer goes first because its callback captures `this`.
    modeObserver_.cancel();
    for (const AnyTaskHandle& task : tasks()) {
        task.cancel();
    }
}

// The list holds copies of the handles, so a caller can drain it while the members change. Empty
// handles, such as `undoTask_` before the first undo, are dropped together with the finished ones.
std::vector<AnyTaskHandle> FixCoordinator::tasks() const {
    std::vector<AnyTaskHandle> running;
    for (const TaskHandle<void>& task : waitingPicks_) {
        running.push_back(task);
    }
    running.push_back(currentTask_);
    running.push_back(undoTask_);
    std::erase_if(running, [](const AnyTaskHandle& task) { return !task.isValid() || task.isFinished(); });
    return running;
}

QString FixCoordinator::userMessage(const std::exception_ptr& error) {
    return errorMessage(error, QStringLiteral("Unknown error"));
}

std::optional<qint32> FixCoordinator::targetPID() const {
    return frontmost_.targetPID();
}

void FixCoordinator::showMessage(const QString& text, std::optional<QString> symbol,
                                 std::optional<QRectF> anchor, double duration) {
    if (!settings_.showHUD.value()) {
        return;
    }
    // Without a caret the message stands by the application the user works in; the HUD's own
    // memory of an anchor may be another application's caret.
    hud_.showMessage(text, std::move(symbol),
                     anchor ? *anchor : WindowAnchor::rect(frontmost_.targetApp(), platform_.screens),
                     duration);
}

void FixCoordinator::setBusy(bool busy) {
    // Both flags change before the callback runs, so a listener that reads either one sees the new
    // state.
    isRunning_ = busy;
    activity_.isBusy = busy;
    if (onBusyChanged) {
        onBusyChanged(busy);
    }
}

void FixCoordinator::runFix(Trigger trigger, std::optional<ActionChoice> choice) {
    auto latency = std::make_shared<FixLatency>([&clock = clock_] { return clock.uptimeSeconds(); });
    // A default trigger that brings a choice counts as an explicit pick: the choice is kept, and a
    // command typed in the field does not take precedence over it in `performFix`.
    const bool wantsDefault = trigger == Trigger::defaultAction && !choice;

    if (!wantsDefault) {
        if (choice && choice->kind() == ActionChoice::Kind::undo) {
            runUndo();
            return;
        }
        if (trigger == Trigger::actionMenu) {
            if (!onShowActionMenu) {
                return;
            }
            // The caret only helps to place the bar. With no target, or an element that cannot be
            // read, the anchor stays empty and the bar is still asked for.
            std::optional<QRectF> anchor;
            if (const AppRef app = frontmost_.targetApp()) {
                try {
                    anchor = CaretAnchor::rect(ax_.focusedElement(app), std::nullopt, platform_.screens);
                } catch (const TextAccessError&) {
                }
            }
            onShowActionMenu(anchor, true);
            return;
        }
    }

    if (!AccessibilityPermission::isTrusted(platform_.accessibility)) {
        if (onNeedsOnboarding) {
            onNeedsOnboarding();
        }
        return;
    }
    if (settings_.isPaused.value()) {
        showMessage(QStringLiteral("Tazel is paused"), QStringLiteral("pause.circle"), std::nullopt, 1.6);
        return;
    }
    if (wantsDefault) {
        const AppRef app = frontmost_.targetApp();
        const std::optional<QString> bundleID = app ? app->bundleIdentifier() : std::nullopt;
        // The local tools rewrite nothing (there is no on-device model here): with them as the
        // connection the default action is the plain fix, which the local spelling pass answers.
        choice = settings_.providerChoice.value() == ProviderChoice::local
                     ? ActionChoice::fix()
                     : settings_.writingModes.mode(bundleID).action();
    }
    // `isBusy` also covers the other features that share the lock. Nothing is awaited between this
    // test and `setBusy(true)`, so no other main-thread task can take the field in between.
    if (isRunning_ || activity_.isBusy) {
        qCDebug(Log::app) << "Ignoring trigger: a fix is already running";
        return;
    }

    setBusy(true);
    // An earlier handle is replaced, not cancelled: that task has ended or ends on its own.
    currentTask_ = spawn([this, choice, wantsDefault, latency]() -> Task<void> {
        hud_.hide();
        latency->mark(FixLatency::Stage::acknowledged);
        // Other main-thread work gets a turn before the capture. A cancellation that arrives in
        // this gap is seen by the check at the start of `performFix`.
        co_await yieldNow();
        co_await performFix(choice, wantsDefault, latency);
        setBusy(false);
    });
}

void FixCoordinator::runWhenIdle(ActionChoice choice) {
    std::erase_if(waitingPicks_, [](const TaskHandle<void>& task) { return task.isFinished(); });
    waitingPicks_.push_back(spawn([this, choice]() -> Task<void> {
        // A look sleeps only while the field is busy; once it is free, the remaining looks pass
        // without waiting. A field busy for the first four looks delays the pick by about 4 x 0.05
        // = 0.2 s. If it is still busy after the last look, `runFix` is called all the same and
        // drops the pick at its own busy check.
        for (int look = 0; look < idleLooks; ++look) {
            if (isCancelled()) {
                co_return; // the coordinator is going: the pick starts nothing, and looks at nothing
            }
            if (isRunning_ || activity_.isBusy) {
                try {
                    co_await sleepFor(clock_, durationFromSeconds(idleLookInterval));
                } catch (const CancellationError&) {
                    // only the coordinator's end cancels the wait; the next look sees it
                }
            }
        }
        if (!isCancelled()) {
            runFix(Trigger::fixNow, choice);
        }
    }));
}

void FixCoordinator::runUndo() {
    // A fix or undo of this coordinator ends the call before trust is looked at; another feature's
    // use of the field is tested only after it, so missing trust can still lead to onboarding
    // then.
    if (isRunning_) {
        return;
    }
    if (!AccessibilityPermission::isTrusted(platform_.accessibility)) {
        if (onNeedsOnboarding) {
            onNeedsOnboarding();
        }
        return;
    }
    if (activity_.isBusy) {
        return;
    }
    setBusy(true);
    undoTask_ = spawn([this]() -> Task<void> {
        co_await performUndo();
        setBusy(false);
    });
}

std::optional<FixCoordinator::FocusedSelection> FixCoordinator::focusedSelection() const {
    const AppRef app = frontmost_.targetApp();
    if (!app) {
        return std::nullopt;
    }
    AXElement element;
    try {
        element = ax_.focusedElement(app);
    } catch (const TextAccessError&) {
        return std::nullopt;
    }
    // Tested before any text is read, so that a password never leaves the element.
    if (AXTextProvider::isSecureField(element)) {
        return std::nullopt;
    }
    const std::optional<QString> selected =
        AX::attributeIfPresent<QString>(element, QStringLiteral("AXSelectedText"));
    if (selected && !selected->isEmpty()) {
        return FocusedSelection{true, selected};
    }
    // The second source, for an element that gives no selected text but does report a range of at
    // least one unit.
    if (const std::optional<TextRange> range = AX::selectedTextRange(element); range && range->length >= 1) {
        return FocusedSelection{true, AXTextProvider::string(*range, element)};
    }
    try {
        return FocusedSelection{false,
                                AX::attribute<std::optional<QString>>(element, QStringLiteral("AXValue"))};
    } catch (const AXAttributeError&) {
        return FocusedSelection{false, std::nullopt};
    }
}

} // namespace tazel
