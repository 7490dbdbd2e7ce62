#include "TazelKit/Focus/FocusWatcher.h"

#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"

#include <limits>

namespace tazel {

namespace {

const QString focusedUIElement = QStringLiteral("AXFocusedUIElement");
const QString secureTextField = QStringLiteral("AXSecureTextField");

bool isNavigationKey(quint16 keyCode) {
    switch (keyCode) {
    case 48:  // Tab
    case 53:  // Escape
    case 115: // Home
    case 116: // Page Up
    case 119: // End
    case 121: // Page Down
    case 123: // arrows: left, right, down, up
    case 124:
    case 125:
    case 126:
        return true;
    default:
        return false;
    }
}

} // namespace

const QStringList& FocusWatcher::appNotifications() {
    static const QStringList names{QStringLiteral("AXFocusedUIElementChanged"),
                                   QStringLiteral("AXWindowMoved"), QStringLiteral("AXWindowResized")};
    return names;
}

const QStringList& FocusWatcher::elementNotifications() {
    static const QStringList names{QStringLiteral("AXValueChanged"), QStringLiteral("AXSelectedTextChanged")};
    return names;
}

FocusWatcher::FocusWatcher(const AppPolicyStore& policies, double idleDelay, double longIdleDelay,
                           Services services)
    : FocusWatcher(policies, idleDelay, longIdleDelay, services,
                   std::make_unique<SystemFocusObservationAccess>(services.accessibility)) {
}

FocusWatcher::FocusWatcher(const AppPolicyStore& policies, double idleDelay, double longIdleDelay,
                           Services services, std::unique_ptr<FocusObservationAccess> access)
    : policies_(policies)
    , services_(services)
    , access_(std::move(access))
    , debouncer_(std::make_unique<Debouncer>(services_.clock, idleDelay))
    , longDebouncer_(std::make_unique<Debouncer>(services_.clock, longIdleDelay))
    , lastPhysicalInput_(-std::numeric_limits<double>::infinity())
    , lastObserverAttempt_(-std::numeric_limits<double>::infinity()) {
}

FocusWatcher::~FocusWatcher() {
    *self_ = nullptr;
    stop();
}

double FocusWatcher::uptime() const {
    return services_.clock.uptimeSeconds();
}

void FocusWatcher::start() {
    if (running_) {
        return;
    }
    running_ = true;
    inputMonitor_ = services_.keyboard.addGlobalMonitor(
        inputEvents, [this](const InputEvent& event) { classifyInput(event); });
    activationToken_ = services_.workspace.observeActivation([this](const AppRef& app) {
        if (app) {
            attach(app);
        }
    });
    if (const AppRef front = services_.workspace.frontmostApplication()) {
        attach(front);
    }
    schedulePoll();
}

void FocusWatcher::stop() {
    running_ = false;
    inputMonitor_.reset();
    activationToken_.reset();
    pollTimer_ = ScopedTask();
    detach();
}

void FocusWatcher::schedulePoll() {
    pollTimer_ = runOnMainAfter(services_.clock, pollInterval, [this] {
        schedulePoll();
        poll();
    });
}

void FocusWatcher::attach(const AppRef& app) {
    detach();
    targetPID_ = app->processIdentifier();
    if (onFocusChanged) {
        onFocusChanged(nullptr, app);
    }
    const QString bundleID = app->bundleIdentifier().value_or(QString());
    if (!running_ || app->processIdentifier() == services_.workspace.currentProcessId() ||
        (permitsApp && !permitsApp(bundleID))) {
        return;
    }
    const AppPolicy policy = policies_.policy(bundleID);
    if (policy != AppPolicy::auto_ && policy != AppPolicy::ax) {
        return;
    }
    observedApp_ = app;
    access_->enableAccessibility(app);
    installObserver(app);
    const AXElement appElement = services_.accessibility.applicationElement(app->processIdentifier());
    if (const auto focused = AX::attributeIfPresent<AXElement>(appElement, focusedUIElement)) {
        observe(*focused);
    }
}

void FocusWatcher::installObserver(const AppRef& app) {
    lastObserverAttempt_ = uptime();
    std::weak_ptr<FocusWatcher*> weak = self_;
    auto created = services_.accessibility.createObserver(
        app->processIdentifier(), [weak](const AXElement& element, const QString& notification) {
            const auto self = weak.lock();
            if (self && *self) {
                (*self)->handle(notification, element);
            }
        });
    if (!created.ok() || !created.value) {
        return;
    }
    observer_ = std::move(created.value);
    const AXElement appElement = services_.accessibility.applicationElement(app->processIdentifier());
    for (const QString& name : appNotifications()) {
        observer_->addNotification(appElement, name);
    }
    if (focusedElement_) {
        registerElementNotifications(focusedElement_, true);
    }
    qCDebug(Log::focus).noquote() << "Observing"
                                  << app->bundleIdentifier().value_or(QStringLiteral("unknown"));
}

void FocusWatcher::registerElementNotifications(const AXElement& element, bool add) {
    if (!observer_ || !element) {
        return;
    }
    for (const QString& name : elementNotifications()) {
        if (add) {
            observer_->addNotification(element, name);
        } else {
            observer_->removeNotification(element, name);
        }
    }
}

void FocusWatcher::observe(const AXElement& element) {
    if (!observedApp_ || (focusedElement_ && sameElement(focusedElement_, element))) {
        return;
    }
    registerElementNotifications(focusedElement_, false);
    signalRefresh_->cancel();
    physicalEditPending_ = false;
    cancelPauseWork();

    if (!access_->isEditable(element) || (permitsElement && !permitsElement(element))) {
        focusedElement_ = nullptr;
        lastSignal_.reset();
        if (onFocusChanged) {
            onFocusChanged(nullptr, observedApp_);
        }
        return;
    }
    registerElementNotifications(element, true);
    focusedElement_ = element;
    lastSignal_ = currentSignal(element);
    if (onFocusChanged) {
        onFocusChanged(element, observedApp_);
    }
}

void FocusWatcher::clearFocus(const AppRef& app) {
    if (!focusedElement_) {
        return;
    }
    registerElementNotifications(focusedElement_, false);
    signalRefresh_->cancel();
    physicalEditPending_ = false;
    noteNavigation();
    focusedElement_ = nullptr;
    lastSignal_.reset();
    if (onFocusChanged) {
        onFocusChanged(nullptr, app);
    }
}

void FocusWatcher::detach() {
    signalRefresh_->cancel();
    physicalEditPending_ = false;
    cancelPauseWork();
    registerElementNotifications(focusedElement_, false);
    observer_.reset(); // removes every registration
    observedApp_ = nullptr;
    targetPID_.reset();
    focusedElement_ = nullptr;
    lastSignal_.reset();
}

void FocusWatcher::handle(const QString& notification, const AXElement& element) {
    if (notification == QLatin1String("AXFocusedUIElementChanged")) {
        if (!observedApp_) {
            return;
        }
        const AXElement appElement =
            services_.accessibility.applicationElement(observedApp_->processIdentifier());
        if (const auto focused = AX::attributeIfPresent<AXElement>(appElement, focusedUIElement)) {
            observe(*focused);
        } else {
            clearFocus(observedApp_);
        }
    } else if (notification == QLatin1String("AXValueChanged") ||
               notification == QLatin1String("AXSelectedTextChanged")) {
        // A notification that finds the element as the program's own write left it (delivered late,
        // after the write ended) is not the user's.
        if (!isApplyingEdit && focusedElement_ && sameElement(element, focusedElement_) &&
            !(lastSignal_ && *lastSignal_ == currentSignal(focusedElement_))) {
            if (onNavigation) {
                onNavigation();
            }
            scheduleSignalRefresh();
        }
    } else if (notification == QLatin1String("AXWindowMoved") ||
               notification == QLatin1String("AXWindowResized")) {
        noteNavigation();
        if (onLayoutChanged) {
            onLayoutChanged();
        }
    }
}

void FocusWatcher::classifyInput(const InputEvent& event) {
    if (CGKeystrokeSender::isOwnEvent(event)) {
        return;
    }
    lastPhysicalInput_ = uptime();
    const bool edit = event.type == InputEvent::Type::keyDown && (event.flags & shortcutModifiers) == 0 &&
                      !isNavigationKey(event.keyCode);
    physicalEditPending_ = edit;
    if (edit) {
        noteEdit();
    } else {
        noteNavigation();
    }
    scheduleSignalRefresh();
}

FocusChangeSignal FocusWatcher::currentSignal(const AXElement& element) const {
    if (!observedApp_ || !observedApp_->bundleIdentifier()) {
        return {};
    }
    const QString bundleID = *observedApp_->bundleIdentifier();
    if (policies_.policy(bundleID) == AppPolicy::disabled || (permitsApp && !permitsApp(bundleID))) {
        return {};
    }
    if (AX::role(element) == secureTextField || AX::subrole(element) == secureTextField) {
        return {};
    }
    if (permitsElement && !permitsElement(element)) {
        return {};
    }
    return access_->signal(element, maximumObservedLength);
}

void FocusWatcher::noteEdit() {
    if (!focusedElement_ || !observedApp_) {
        return;
    }
    const AXElement element = focusedElement_;
    const AppRef app = observedApp_;
    if (onTyping) {
        onTyping();
    }
    earlyDebouncer_->schedule([this, element, app] {
        if (running_ && sameElement(focusedElement_, element) && onEarlyPause) {
            onEarlyPause(element, app);
        }
    });
    debouncer_->schedule([this, element, app] {
        if (sameElement(focusedElement_, element) && onTextIdle) {
            onTextIdle(element, app, IdleStage::short_);
        }
    });
    longDebouncer_->schedule([this, element, app] {
        if (sameElement(focusedElement_, element) && onTextIdle) {
            onTextIdle(element, app, IdleStage::long_);
        }
    });
}

void FocusWatcher::cancelPauseWork() {
    earlyDebouncer_->cancel();
    debouncer_->cancel();
    longDebouncer_->cancel();
}

void FocusWatcher::noteNavigation() {
    cancelPauseWork();
    if (onNavigation) {
        onNavigation();
    }
}

void FocusWatcher::scheduleSignalRefresh() {
    signalRefresh_->schedule([this] {
        if (isApplyingEdit || !focusedElement_) {
            return;
        }
        const FocusChangeSignal signal = currentSignal(focusedElement_);
        const std::optional<FocusChangeSignal> old = lastSignal_;
        lastSignal_ = signal;
        if (!physicalEditPending_ && !(old && *old == signal)) {
            if (signal.textDiffers(old.value_or(FocusChangeSignal{}))) {
                noteEdit();
            } else {
                noteNavigation();
            }
        }
        physicalEditPending_ = false;
    });
}

void FocusWatcher::poll() {
    if (!running_ || isApplyingEdit) {
        return;
    }
    const AppRef front = services_.workspace.frontmostApplication();
    if (!front) {
        if (observedApp_) {
            clearFocus(observedApp_);
        }
        return;
    }
    if (!targetPID_ || *targetPID_ != front->processIdentifier()) {
        attach(front);
        return;
    }
    if (!observedApp_) {
        return;
    }
    if (!observer_ && uptime() - lastObserverAttempt_ >= observerRetryInterval) {
        installObserver(observedApp_);
    }
    if (uptime() - lastPhysicalInput_ < signalRefreshDelay) {
        return; // fresh input is left to the signal refresh
    }
    const AXElement appElement =
        services_.accessibility.applicationElement(observedApp_->processIdentifier());
    const auto focused = AX::attributeIfPresent<AXElement>(appElement, focusedUIElement);
    if (!focused) {
        clearFocus(observedApp_);
        return;
    }
    if (!focusedElement_ || !sameElement(*focused, focusedElement_)) {
        observe(*focused);
        if (!focusedElement_) {
            return;
        }
    }
    const FocusChangeSignal signal = currentSignal(focusedElement_);
    if (signal.isStale()) {
        qCDebug(Log::focus) << "Focused element went stale; re-querying focus";
        clearFocus(observedApp_);
        return;
    }
    if (lastSignal_ && *lastSignal_ == signal) {
        return;
    }
    const FocusChangeSignal old = lastSignal_.value_or(FocusChangeSignal{});
    lastSignal_ = signal;
    if (signal.textDiffers(old)) {
        noteEdit();
    } else {
        noteNavigation();
    }
}

void FocusWatcher::didApplyEdit() {
    signalRefresh_->cancel();
    physicalEditPending_ = false;
    if (focusedElement_) {
        lastSignal_ = currentSignal(focusedElement_);
    }
}

void FocusWatcher::setIdleDelay(double seconds) {
    earlyDebouncer_->cancel();
    debouncer_->cancel();
    debouncer_ = std::make_unique<Debouncer>(services_.clock, seconds);
}

void FocusWatcher::setLongIdleDelay(double seconds) {
    earlyDebouncer_->cancel();
    longDebouncer_->cancel();
    longDebouncer_ = std::make_unique<Debouncer>(services_.clock, seconds);
}

} // namespace tazel
