// The coordinator's state: construction, settings, enablement, the watcher's reports, the early
// status, the budget, the cache and the clean mark.

#include "App/AlwaysOn/AlwaysOnCoordinator.h"

#include "Platform/UserDefaults.h"
#include "TazelKit/Engine/Fix/Prompt.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/LocaleIdentifier.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AccessibilityPermission.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/CaretAnchor.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/Zub/ZubExperience.h"

#include <utility>

namespace tazel {

namespace {

// A subscriber that hears a value only when it differs from the last one it heard.
template <typename T>
std::function<void(const T&)> distinct(std::function<void(const T&)> receive) {
    // The closure owns `last`, empty at first, so the first value gets through whatever it is.
    // Given true, true, false, `receive` runs twice: for the first true and for false.
    return [last = std::optional<T>(), receive = std::move(receive)](const T& value) mutable {
        if (last && *last == value) {
            return;
        }
        last = value;
        receive(value);
    };
}

} // namespace

// Members are initialised in the order the header declares them: `requests_` reads `engine_` and
// `watcher_` reads `settings_`, so both sources must stay declared earlier. The provider and the
// typing guard use the same write engine, which is how a key press reaches a write made through
// `ax_`. The callbacks are installed before subscribe(), because a setting's report can start the
// watcher.
AlwaysOnCoordinator::AlwaysOnCoordinator(Services services, FixEngine engine,
                                         std::shared_ptr<FixRequestScheduler> requests)
    : platform_(services.platform)
    , clock_(services.clock)
    , settings_(services.settings)
    , policies_(services.policies)
    , defaults_(services.defaults)
    , engine_(std::move(engine))
    , requests_(requests ? std::move(requests) : FixRequestScheduler::standard(engine_, services.clock))
    , hud_(services.hud)
    , undoStore_(services.undoStore)
    , activity_(services.activity)
    , ax_(std::make_shared<AXTextProvider>(services.platform,
                                           std::make_shared<CGKeystrokeSender>(services.platform.keyboard),
                                           services.platform.pasteboard, services.writeEngine))
    , pill_(services.overlays)
    , earlyStatus_(services.overlays)
    , watcher_(services.policies, settings_.alwaysOnDelay.value(),
               settings_.alwaysOnDelay.value() + SettingsStore::fragmentExtraDelay,
               FocusWatcher::Services{services.platform.accessibility, services.platform.keyboard,
                                      services.platform.workspace, services.clock})
    , typingGuard_(services.platform.keyboard,
                   [&engine = services.writeEngine] { engine.interruptActiveWrite(); }) {
    // The watcher's callbacks die with the watcher, a member: they may use `this`.
    watcher_.onEarlyPause = [this](const AXElement& element, const AppRef& app) { earlyPause(element, app); };
    watcher_.onTextIdle = [this](const AXElement& element, const AppRef& app, IdleStage stage) {
        textIdleReported(element, app, stage);
    };
    watcher_.onFocusChanged = [this](const AXElement& element, const AppRef&) { focusChanged(element); };
    watcher_.onLayoutChanged = [this] { invalidatePresentation(true); };
    watcher_.onNavigation = [this] { invalidatePresentation(true); };
    watcher_.onTyping = [this] { typing(); };
    subscribe();
}

// Sources of new work go first, subscriptions and watcher, then the running tasks are cancelled.
// `self_` is declared last and so destroyed first: each task's Life expires before the other
// members go.
AlwaysOnCoordinator::~AlwaysOnCoordinator() {
    subscriptions_.clear();
    watcher_.stop();
    preparation_.cancel();
    backgroundCheck_.cancel();
    request_.cancel();
    for (const AnyTaskHandle& task : tasks_) {
        task.cancel();
    }
    if (writing_) {
        // The write's task stops at its next step and finds the coordinator gone.
        typingGuard_.end();
        // The lock belongs to the services and outlives this object, so a busy flag left set here
        // would go on blocking its other users.
        activity_.isBusy = false;
    }
}

// Locking only proves that `self_` still exists; it does not keep the coordinator alive. The
// pointer is therefore good until the next co_await, after which it must be fetched again, as
// runCheck() does.
AlwaysOnCoordinator* AlwaysOnCoordinator::alive(const Life& life) {
    const std::shared_ptr<AlwaysOnCoordinator*> self = life.lock();
    return self ? *self : nullptr;
}

QString AlwaysOnCoordinator::bundleIDOf(const AppRef& app) {
    return app ? app->bundleIdentifier().value_or(QString()) : QString();
}

// The handles stay in `subscriptions_`, which the destructor clears first; that is what lets these
// callbacks capture `this`.
void AlwaysOnCoordinator::subscribe() {
    SettingsStore& settings = settings_;
    // A new mode must not rewrite text that is at rest, so pauses are ignored until typing()
    // clears `awaitingUserEdit_`. Only cached outcomes are dropped here; the field's own state is
    // kept, unlike in emptyCache().
    subscriptions_.push_back(settings.writingModes.objectWillChange().subscribe([this] {
        awaitingUserEdit_ = true;
        invalidatePresentation(true);
        checked_.removeAll();
    }));
    // Without always-on only the shortcut is prepared, and prepareShortcut() refuses text above
    // 800 characters, so the watcher is given the same limit. Either setting alone keeps watching
    // enabled: turning this one off stops the watcher only if the other is off too.
    subscriptions_.push_back(settings.alwaysOn.subscribe(distinct<bool>([this](const bool& on) {
        watcher_.maximumObservedLength = on ? std::nullopt : std::optional<qint64>(unwatchedObservedLength);
        setEnabled(on || settings_.prepareShortcut.value());
    })));
    subscriptions_.push_back(settings.prepareShortcut.subscribe(
        distinct<bool>([this](const bool& on) { setEnabled(on || settings_.alwaysOn.value()); })));
    // Resuming needs no action: pausing does not stop the watcher, and isCurrent(),
    // prepareShortcut() and typing() each test the setting themselves.
    subscriptions_.push_back(settings.isPaused.subscribe([this](const bool& paused) {
        if (paused) {
            invalidatePresentation(true);
        }
    }));
    subscriptions_.push_back(settings.alwaysOnMode.subscribe(
        distinct<AlwaysOnMode>([this](const AlwaysOnMode&) { invalidatePresentation(true); })));
    // Only what is on screen goes. A running check and a pending correction survive, since the
    // session is not invalidated.
    subscriptions_.push_back(settings.showHUD.subscribe(distinct<bool>([this](const bool&) {
        pill_.hide();
        retireEarlyStatus();
    })));
    subscriptions_.push_back(settings.showEarlyTypingStatus.subscribe(
        distinct<bool>([this](const bool&) { retireEarlyStatus(); })));
    // The long delay is always the short one plus the same extra as in the constructor; setting
    // one without the other would change the gap between the two pauses.
    subscriptions_.push_back(settings.alwaysOnDelay.subscribe(distinct<double>([this](const double& delay) {
        invalidatePresentation(true);
        watcher_.setIdleDelay(delay);
        watcher_.setLongIdleDelay(delay + SettingsStore::fragmentExtraDelay);
    })));
    subscriptions_.push_back(settings.objectWillChange().subscribe([this] {
        invalidatePresentation(true);
        emptyCache();
    }));
    // The task holds a Life, not `this`, because it runs later, and it reads both settings at that
    // time.
    subscriptions_.push_back(policies_.objectWillChange().subscribe([this] {
        invalidatePresentation(true);
        // Once the change has landed.
        tasks_.push_back(spawn([life = life()]() -> Task<void> {
            if (AlwaysOnCoordinator* self = alive(life)) {
                self->setEnabled(self->settings_.alwaysOn.value() || self->settings_.prepareShortcut.value());
            }
            co_return;
        }));
    }));
}

// Outcomes and the field's state were both reached under the old settings, so they go together.
// Note `field_->reset()`: it resets the state inside the optional, while `field_.reset()` would
// stop tracking the field.
void AlwaysOnCoordinator::emptyCache() {
    checked_.removeAll();
    if (field_) {
        field_->reset();
    }
}

// ---- Enablement ----

void AlwaysOnCoordinator::setEnabled(bool enabled) {
    // Runs even when the answer stays the same, so each call also drops pending results and hides
    // the pill.
    invalidatePresentation(true);
    // If one condition fails, the code falls through to the stopping branch, so a call with true
    // can still end with the watcher stopped. A permission granted later takes effect at the next
    // call.
    if (enabled && !defaults_.boolForKey(automaticRolloutKey) && !ZubExperience::isEnabled(defaults_) &&
        AccessibilityPermission::isTrusted(platform_.accessibility)) {
        watcher_.start();
        qCInfo(Log::focus, "Always-on enabled (%s)",
               qUtf8Printable(settings_.alwaysOnMode.value().rawValue()));
        return;
    }
    watcher_.stop();
    pill_.hide();
    field_.reset();
    qCInfo(Log::focus, "Always-on disabled");
}

// A manual fix passes false: a prepared request keeps running, so that the fix can still use its
// outcome. Results of checks are made stale in both cases by the session. `inFlight_` is left
// alone, since a cancelled check still has to unwind and finishCheck() clears the flag.
void AlwaysOnCoordinator::invalidatePresentation(bool cancelRequests) {
    if (cancelRequests) {
        preparation_.cancel();
        // The handle is emptied as well as cancelled because hasUpdateBlockingWork() asks whether
        // it is valid. The check needs no such step: `inFlight_` stands for it there.
        preparation_ = {};
        backgroundCheck_.cancel();
    }
    session_.invalidate();
    pendingCorrection_.reset();
    pendingRecheck_.reset();
    pill_.hide();
    retireEarlyStatus();
    if (onCheckingChanged) {
        // A listener can hear false without a preceding true, and again when the cancelled check
        // ends, so it has to accept repeats.
        onCheckingChanged(false);
    }
}

// Calls come in pairs: the first stores the text from before the work, the second compares the
// field with it. The last automatic write is forgotten at the start, so that a manual undo is not
// taken for an editor putting the original back.
void AlwaysOnCoordinator::manualActivityChanged(bool busy) {
    if (busy) {
        invalidatePresentation(false);
        lastApplied_.reset();
        watcher_.isApplyingEdit = true;
        textBeforeManualWork_ =
            field_ ? AX::attributeIfPresent<QString>(field_->element, AXAttributeName::value) : std::nullopt;
    } else {
        watcher_.didApplyEdit();
        watcher_.isApplyingEdit = false;
        takeManualWriteAsChecked();
    }
}

// What the program wrote at the user's request (a fix, an undo, an instruction) is the text as the
// user wants it: checking goes on from the caret, so that a pause that comes afterwards (one that
// was due from the typing before, say) never undoes an undo or redoes what the user chose.
void AlwaysOnCoordinator::takeManualWriteAsChecked() {
    // Taking the stored text out makes a second call without a new start do nothing.
    const std::optional<QString> before = std::exchange(textBeforeManualWork_, std::nullopt);
    if (!field_ || !before) {
        return;
    }
    const std::optional<QString> value =
        AX::attributeIfPresent<QString>(field_->element, AXAttributeName::value);
    const std::optional<TextRange> selection = AX::selectedTextRange(field_->element);
    // Unchanged text means that the manual work wrote nothing, so the stretch remains open to
    // checking.
    if (!value || *value == *before || !selection) {
        return;
    }
    // The mark goes to the end of the selection: location 10 with length 5 marks the text up to
    // 15.
    field_->markChecked(selection->location + selection->length, *value);
}

bool AlwaysOnCoordinator::hasUpdateBlockingWork() const {
    return inFlight_ || preparation_.isValid() || activity_.isBusy || pendingCorrection_ || pendingRecheck_ ||
           pill_.isVisible();
}

// ---- The watcher's reports ----

void AlwaysOnCoordinator::earlyPause(const AXElement& element, const AppRef& app) {
    if (!settings_.showEarlyTypingStatus.value() || !settings_.showHUD.value() || activity_.isBusy ||
        !isCurrent(element, app) || AXTextProvider::isSecureField(element) ||
        !AX::isSettable(element, QStringLiteral("AXSelectedText"))) {
        return;
    }
    const std::optional<TextRange> selection = AX::selectedTextRange(element);
    const std::optional<QString> value = AX::attributeIfPresent<QString>(element, QStringLiteral("AXValue"));
    // A selection or a blank field could not lead to a check, so no status announces one.
    if (!selection || selection->length != 0 || !value || value->trimmed().isEmpty()) {
        return;
    }
    // The returned generation is not needed: the next keystroke, a pause that starts nothing, or
    // the check's own status replaces this one.
    showEarlyStatus(QStringLiteral("Getting ready\u2026"), element);
}

// A focus change or a new writing mode sets `awaitingUserEdit_` and typing() clears it, so text
// that was merely focused is not sent. The shortcut uses the short pause alone; the long one would
// prepare the same text again.
void AlwaysOnCoordinator::textIdleReported(const AXElement& element, const AppRef& app, IdleStage stage) {
    if (awaitingUserEdit_) {
        return;
    }
    if (settings_.alwaysOn.value()) {
        // Has to come before textIdle(), which returns at once unless the session is idle.
        session_.noteIdle();
        lastIdleWasLong_ = stage == IdleStage::long_;
        textIdle(element, app, stage);
    } else if (stage == IdleStage::short_) {
        prepareShortcut(element, app);
    }
}

void AlwaysOnCoordinator::focusChanged(const AXElement& element) {
    invalidatePresentation(true);
    awaitingUserEdit_ = true;
    if (element) {
        // Replaces the state even for the same element, so its clean mark and budget start afresh.
        // watch() is the gentler way and keeps them.
        field_.emplace(element);
    } else {
        field_.reset();
    }
}

// A prepared request covers the whole text, so a keystroke makes it useless and it is cancelled. A
// running check and the pending correction are kept, because their segment may still stand at the
// next pause.
void AlwaysOnCoordinator::typing() {
    if ((!settings_.alwaysOn.value() && !settings_.prepareShortcut.value()) || settings_.isPaused.value()) {
        return;
    }
    awaitingUserEdit_ = false;
    preparation_.cancel();
    preparation_ = {};
    session_.noteTyping();
    pendingRecheck_.reset();
    pill_.hide();
    retireEarlyStatus();
    engine_.provider()->warmUp();
}

// ---- The watched field ----

bool AlwaysOnCoordinator::isCurrent(const AXElement& element, const AppRef& app) const {
    // Always-on itself is one of the conditions, which is why prepareShortcut() repeats the other
    // tests and does not call this.
    if (!settings_.alwaysOn.value() || settings_.isPaused.value() || !app) {
        return false;
    }
    const AppRef frontmost = platform_.workspace.frontmostApplication();
    if (!frontmost || frontmost->processIdentifier() != app->processIdentifier()) {
        return false;
    }
    try {
        if (!sameElement(ax_->focusedElement(app), element)) {
            return false;
        }
    } catch (const TextAccessError&) {
        // An element that cannot be read counts as not current, so callers need no handling of
        // their own.
        return false;
    }
    if (!field_ || !sameElement(field_->element, element)) {
        return false;
    }
    const AppPolicy policy = policies_.policy(bundleIDOf(app));
    return policy == AppPolicy::auto_ || policy == AppPolicy::ax;
}

void AlwaysOnCoordinator::watch(const AXElement& element) {
    if (!field_ || !sameElement(field_->element, element)) {
        field_.emplace(element);
    }
}

// The number rises even when nothing can be shown. If a check got 7 and typing then raised it to
// 8, finishCheck() sees the difference and leaves any newer status alone.
qint64 AlwaysOnCoordinator::showEarlyStatus(const QString& text, const AXElement& element) {
    ++statusGeneration_;
    std::optional<QRectF> caret;
    if (settings_.showEarlyTypingStatus.value() && settings_.showHUD.value()) {
        const std::optional<TextRange> selection = AX::selectedTextRange(element);
        if (!selection || selection->length == 0) {
            caret = CaretAnchor::rect(element, selection, platform_.screens);
        }
    }
    if (caret) {
        earlyStatus_.showWorking(text, caret, 0);
    } else {
        earlyStatus_.hide();
    }
    return statusGeneration_;
}

void AlwaysOnCoordinator::retireEarlyStatus() {
    ++statusGeneration_;
    earlyStatus_.hide();
}

bool AlwaysOnCoordinator::allowRequest() {
    // Without a watched field only the overall budget applies. Callers ask last, just before
    // sending, so that a cache hit or a refused text costs nothing.
    return budget_.allowRequest(field_ ? &field_->budget : nullptr, now());
}

// ---- Cache and clean mark ----

QString AlwaysOnCoordinator::cacheKey(const TextSegment& segment) const {
    // Whatever shapes the answer has to be in the key, or an outcome would be served for a request
    // it does not fit. The first part separates the same words checked as finished and as
    // unfinished text.
    const AppRef frontmost = platform_.workspace.frontmostApplication();
    const QString frontmostID = bundleIDOf(frontmost);
    return CheckedTextCache::key({
        segment.mayBeUnfinished ? QStringLiteral("u") : QStringLiteral("c"),
        segment.text,
        settings_.customInstructions.value(),
        settings_.requestConfiguration(),
        LocaleIdentifier::current(),
        settings_.writingModes.mode(frontmost ? frontmost->bundleIdentifier() : std::nullopt).rawValue(),
        watcher_.isRunning() ? frontmostID : QString(),
    });
}

std::optional<FixOutcome> AlwaysOnCoordinator::cached(const TextSegment& segment) {
    return checked_.cached(cacheKey(segment), now());
}

void AlwaysOnCoordinator::remember(const TextSegment& segment, const FixOutcome& outcome) {
    checked_.remember(cacheKey(segment), outcome, now());
}

void AlwaysOnCoordinator::markClean(const TextSegment& segment, const QString& value) {
    if (field_) {
        field_->markClean(segment, value);
    }
}

FixContext AlwaysOnCoordinator::context(const QString& bundleID, std::optional<WritingMode> mode,
                                        bool mayBeUnfinished, bool allowsInlineActions) const {
    // Instructions are sanitised here, while cacheKey() uses them raw, so any edit to them leads
    // to a new key.
    return FixContext{
        .appBundleID = bundleID,
        .localeIdentifier = LocaleIdentifier::current(),
        .mayBeUnfinished = mayBeUnfinished,
        .allowsInlineActions = allowsInlineActions,
        .customInstructions = Prompt::sanitizedInstructions(settings_.customInstructions.value()),
        .writingMode = mode,
    };
}

} // namespace tazel
