/*
 * Turns physical input, observer notifications and a repeating poll into edit and navigation
 * events for the focused element. Typed keys count as edits at once; other changes are found by
 * reading a new signal and comparing it with lastSignal_. Edits start the pause timers, while
 * navigation and a change of element cancel them. Reads go through readThen with a copied Reader,
 * and their findings count only if generation_ is still what it was when the read began. attach
 * starts following an application, observe and clearFocus switch its element, and detach lets go
 * of both.
 */
#include "TazelKit/Focus/FocusWatcher.h"

#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/SerialExecutor.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"

#include <limits>

namespace tazel {

namespace {

const QString focusedUIElement = QStringLiteral("AXFocusedUIElement");
const QString secureTextField = QStringLiteral("AXSecureTextField");

// Keys that classifyInput takes for navigation. Return (36) and Delete (51) are not among them, so
// without a shortcut modifier they count as edits.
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

// An element as the reads found it: whether the watcher may follow it, and its signal then.
struct FocusWatcher::ElementReading {
    bool acceptable = false;
    FocusChangeSignal signal;
};

// Everything a read needs, copied on the main thread, so that a read never touches the watcher.
struct FocusWatcher::Reader {
    std::shared_ptr<FocusObservationAccess> access;
    // Not owned: the service must outlive the reads still on the queue, even after the watcher is
    // gone.
    Accessibility* accessibility;
    std::function<bool(const AXElement&)> permitsElement;
    std::optional<qint64> maximumLength;
    bool signalAllowed;

    bool permits(const AXElement& element) const { return !permitsElement || permitsElement(element); }

    // The element's signal under the watcher's rules (never a password field's).
    FocusChangeSignal signal(const AXElement& element) const {
        // Checked here because this path takes an element without asking isEditable first. The
        // empty signal returned for a refused element counts as stale in the poll.
        if (!signalAllowed || AX::role(element) == secureTextField ||
            AX::subrole(element) == secureTextField || !permits(element)) {
            return {};
        }
        return access->signal(element, maximumLength);
    }

    ElementReading element(const AXElement& element) const {
        ElementReading reading;
        reading.acceptable = access->isEditable(element) && permits(element);
        // isEditable turns password fields away and permits has just been asked, so the signal
        // comes straight from access instead of repeating those checks.
        if (reading.acceptable && signalAllowed) {
            reading.signal = access->signal(element, maximumLength);
        }
        return reading;
    }

    // The application's focused element; nothing when it cannot be read or there is none.
    std::optional<AXElement> focusedElement(qint32 pid) const {
        const AXElement appElement = accessibility->applicationElement(pid);
        return AX::attributeIfPresent<AXElement>(appElement, focusedUIElement);
    }
};

// Without a queue, read and apply both run before this returns, so callers must first set whatever
// state apply checks. With a queue, apply is posted back to the main thread later and the watcher
// may have changed in between; hence the generation checks inside the callers' apply.
template <class Read, class Apply>
void FocusWatcher::readThen(Read read, Apply apply) {
    using Result = decltype(read());
    if (!reads_) {
        Result result = read();
        apply(result);
        return;
    }
    struct State {
        Read read;
        Apply apply;
        std::optional<Result> result;
    };
    // Held by pointer, so that the closures stay copyable even when the result is not, as with the
    // observer's unique_ptr.
    auto state = std::make_shared<State>(State{std::move(read), std::move(apply), std::nullopt});
    const std::weak_ptr<FocusWatcher*> weak = self_;
    reads_->post(
        [state, weak] {
            state->result.emplace(state->read());
            MainExecutor::shared()->post(
                [state, weak] {
                    // The destructor clears this pointer on the same thread, so that cannot happen
                    // between the check and apply, which uses the raw `this` of its caller.
                    const auto self = weak.lock();
                    if (self && *self) {
                        state->apply(*state->result);
                    }
                },
                TaskPriority::userInitiated);
        },
        TaskPriority::userInitiated);
}

FocusWatcher::Reader FocusWatcher::reader() const {
    return Reader{access_, &services_.accessibility, permitsElement, maximumObservedLength, signalAllowed()};
}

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

// reads_ stays null when the service answers on the main thread only, which makes readThen run in
// line. Both times start at minus infinity: the elapsed time is then infinite, so the first poll
// is not taken for one just after input and a first observer attempt is not held back.
FocusWatcher::FocusWatcher(const AppPolicyStore& policies, double idleDelay, double longIdleDelay,
                           Services services, std::unique_ptr<FocusObservationAccess> access)
    : policies_(policies)
    , services_(services)
    , access_(std::move(access))
    , reads_(services.accessibility.answersOnAnyThread() ? SerialExecutor::make() : nullptr)
    , debouncer_(std::make_unique<Debouncer>(services_.clock, idleDelay))
    , longDebouncer_(std::make_unique<Debouncer>(services_.clock, longIdleDelay))
    , lastPhysicalInput_(-std::numeric_limits<double>::infinity())
    , lastObserverAttempt_(-std::numeric_limits<double>::infinity()) {
}

// Clearing the shared pointer comes first, so a closure of the observer or of a finished read
// finds no watcher. Reads still out keep access_ alive through their own Reader.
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
        // The next turn is set before poll runs, so a callback that stops the watcher during poll
        // drops that turn too; the other order would start the timer again.
        schedulePoll();
        poll();
    });
}

void FocusWatcher::attach(const AppRef& app) {
    detach();
    // Kept for refused applications too, so that the poll sees the frontmost one as dealt with and
    // does not attach to it again every turn.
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
    // Must be set before reader() is called, since signalAllowed looks at it.
    observedApp_ = app;
    lastObserverAttempt_ = uptime();
    // Taken after detach has raised it. If the user goes from one application (generation 5) to
    // the next (6) before the first read is back, its result compares 5 with 6 and is dropped
    // together with its observer.
    const quint64 generation = generation_;
    const std::weak_ptr<FocusWatcher*> weak = self_;
    struct Attached {
        std::unique_ptr<AXObserver> observer;
        std::optional<AXElement> focused;
        ElementReading reading;
    };
    readThen(
        [read = reader(), app, weak] {
            Attached attached;
            read.access->enableAccessibility(app);
            attached.observer = createObserver(*read.accessibility, app->processIdentifier(), weak);
            attached.focused = read.focusedElement(app->processIdentifier());
            if (attached.focused) {
                attached.reading = read.element(*attached.focused);
            }
            return attached;
        },
        [this, generation, app](Attached& attached) {
            if (generation != generation_) {
                return;
            }
            // The observer goes first, so that observe can register the element's notifications
            // with it.
            adoptObserver(std::move(attached.observer), app);
            if (attached.focused) {
                observe(*attached.focused, attached.reading);
            }
        });
}

// Static, so that it can run off the main thread without touching a watcher; the handler reaches
// one through the weak pointer. A failure gives null, which leaves observer_ empty for the poll to
// retry.
std::unique_ptr<AXObserver> FocusWatcher::createObserver(Accessibility& accessibility, qint32 pid,
                                                         const std::weak_ptr<FocusWatcher*>& weak) {
    auto created =
        accessibility.createObserver(pid, [weak](const AXElement& element, const QString& notification) {
            const auto self = weak.lock();
            if (self && *self) {
                (*self)->handle(notification, element);
            }
        });
    return created.ok() ? std::move(created.value) : nullptr;
}

void FocusWatcher::installObserver(const AppRef& app) {
    lastObserverAttempt_ = uptime();
    const quint64 generation = generation_;
    readThen([accessibility = &services_.accessibility, pid = app->processIdentifier(),
              weak = std::weak_ptr(self_)] { return createObserver(*accessibility, pid, weak); },
             [this, generation, app](std::unique_ptr<AXObserver>& observer) {
                 if (generation == generation_) {
                     adoptObserver(std::move(observer), app);
                 }
             });
}

// Registers the notifications with a newly made observer and keeps it (nothing without one: the
// poll tries again).
void FocusWatcher::adoptObserver(std::unique_ptr<AXObserver> observer, const AppRef& app) {
    if (!observer) {
        return;
    }
    observer_ = std::move(observer);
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

// Does nothing without an observer or an element. A registration skipped for want of an observer
// is made up for in adoptObserver.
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

void FocusWatcher::observe(const AXElement& element, const ElementReading& reading) {
    if (!observedApp_ || (focusedElement_ && sameElement(focusedElement_, element))) {
        return;
    }
    ++generation_;
    // Needs the old element, so it comes before focusedElement_ is replaced.
    registerElementNotifications(focusedElement_, false);
    signalRefresh_->cancel();
    physicalEditPending_ = false;
    cancelPauseWork();

    if (!reading.acceptable) {
        focusedElement_ = nullptr;
        lastSignal_.reset();
        if (onFocusChanged) {
            onFocusChanged(nullptr, observedApp_);
        }
        return;
    }
    registerElementNotifications(element, true);
    focusedElement_ = element;
    // The baseline for later comparisons, so text already in the element does not count as typed.
    lastSignal_ = reading.signal;
    if (onFocusChanged) {
        onFocusChanged(element, observedApp_);
    }
}

// Reads the observed application's focused element (and, when there is one, what the watcher
// makes of it), then runs `apply` unless the watcher moved on meanwhile.
void FocusWatcher::readFocusThen(
    std::function<void(const std::optional<AXElement>&, const ElementReading&)> apply) {
    if (!observedApp_) {
        return;
    }
    const quint64 generation = generation_;
    struct Focus {
        std::optional<AXElement> element;
        ElementReading reading;
    };
    readThen(
        [read = reader(), pid = observedApp_->processIdentifier()] {
            Focus focus;
            focus.element = read.focusedElement(pid);
            if (focus.element) {
                focus.reading = read.element(*focus.element);
            }
            return focus;
        },
        [this, generation, apply = std::move(apply)](const Focus& focus) {
            if (generation == generation_ && observedApp_) {
                apply(focus.element, focus.reading);
            }
        });
}

// Drops the element but keeps the application and its observer, so that a later focus can be
// picked up. Unlike observe, it also reports navigation; with no element watched it does nothing.
void FocusWatcher::clearFocus(const AppRef& app) {
    if (!focusedElement_) {
        return;
    }
    ++generation_;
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

// Returns to following nothing, without a callback to the owner. The flags of reads still out are
// cleared, since those results no longer count and must not hold up the next application.
void FocusWatcher::detach() {
    ++generation_;
    pollReading_ = false;
    awaitingBaseline_ = false;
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
        // The focus is read afresh and the notification's own element is not used, as focus may
        // have moved on since it was sent.
        readFocusThen([this](const std::optional<AXElement>& focused, const ElementReading& reading) {
            if (focused) {
                observe(*focused, reading);
            } else {
                clearFocus(observedApp_);
            }
        });
    } else if (notification == QLatin1String("AXValueChanged") ||
               notification == QLatin1String("AXSelectedTextChanged")) {
        if (isApplyingEdit || !focusedElement_ || !sameElement(element, focusedElement_)) {
            return;
        }
        const quint64 generation = generation_;
        readThen([read = reader(), element] { return read.signal(element); },
                 [this, generation](const FocusChangeSignal& signal) {
                     // A notification that finds the element as the program's own write left it
                     // (delivered late, after the write ended) is not the user's.
                     if (generation != generation_ || isApplyingEdit || awaitingBaseline_ ||
                         (lastSignal_ && *lastSignal_ == signal)) {
                         return;
                     }
                     // Called directly and not through noteNavigation, which would cancel the
                     // pause timers: the change may be the very typing that started them. The
                     // refresh decides later which it was.
                     if (onNavigation) {
                         onNavigation();
                     }
                     scheduleSignalRefresh();
                 });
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
    // Judged by the key alone, before the text has changed. Command+V counts as navigation here;
    // the refresh then finds the text different and notes the edit.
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

// Asked anew for each reader, so a policy changed while the application is observed holds from the
// next read on.
bool FocusWatcher::signalAllowed() const {
    if (!observedApp_ || !observedApp_->bundleIdentifier()) {
        return false;
    }
    const QString bundleID = *observedApp_->bundleIdentifier();
    return policies_.policy(bundleID) != AppPolicy::disabled && (!permitsApp || permitsApp(bundleID));
}

// Schedules the three pauses with copies of this edit's element and application. Each checks on
// firing that the element is still the one watched, so the owner gets no pause for an element the
// user has left.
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
        if (isApplyingEdit || awaitingBaseline_ || !focusedElement_) {
            return;
        }
        const quint64 generation = generation_;
        readThen([read = reader(), element = focusedElement_] { return read.signal(element); },
                 [this, generation](const FocusChangeSignal& signal) {
                     if (generation != generation_ || isApplyingEdit || awaitingBaseline_) {
                         return;
                     }
                     const std::optional<FocusChangeSignal> old = lastSignal_;
                     lastSignal_ = signal;
                     // A typed key was already noted in classifyInput, so its change only updates
                     // lastSignal_. Otherwise the difference decides: a count going from 10 to 12
                     // is an edit, while a caret going from 4 to 7 with count and hash unchanged
                     // is navigation.
                     if (!physicalEditPending_ && !(old && *old == signal)) {
                         if (signal.textDiffers(old.value_or(FocusChangeSignal{}))) {
                             noteEdit();
                         } else {
                             noteNavigation();
                         }
                     }
                     physicalEditPending_ = false;
                 });
    });
}

void FocusWatcher::poll() {
    if (!running_ || isApplyingEdit || awaitingBaseline_ || pollReading_) {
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
    pollReading_ = true;
    const quint64 serial = ++polls_;
    const quint64 generation = generation_;
    struct Polled {
        std::optional<AXElement> focused;
        bool watched = false; // the focused element is the one watched
        ElementReading reading;
    };
    readThen(
        [read = reader(), pid = observedApp_->processIdentifier(), watched = focusedElement_] {
            Polled polled;
            polled.focused = read.focusedElement(pid);
            if (!polled.focused) {
                return polled;
            }
            polled.watched = watched && sameElement(*polled.focused, watched);
            if (polled.watched) {
                // The watched element passed isEditable when it was taken up, so only its signal
                // is read again.
                polled.reading.acceptable = true;
                polled.reading.signal = read.signal(watched);
            } else {
                polled.reading = read.element(*polled.focused);
            }
            return polled;
        },
        [this, serial, generation](const Polled& polled) {
            // detach clears the flag while a read may still be out, so a newer poll can start. If
            // the result of poll 4 arrives while poll 5 is reading, 4 differs from polls_ and the
            // flag stays set.
            if (serial == polls_) {
                pollReading_ = false;
            }
            if (generation != generation_ || !running_ || isApplyingEdit || awaitingBaseline_ ||
                !observedApp_) {
                return;
            }
            if (!polled.focused) {
                clearFocus(observedApp_);
                return;
            }
            if (!polled.watched) {
                observe(*polled.focused, polled.reading);
                // An unacceptable element ends the turn. An accepted one goes on to the stale
                // check; its signal is now lastSignal_, so the comparison after that finds no
                // change.
                if (!focusedElement_) {
                    return;
                }
            }
            const FocusChangeSignal& signal = polled.reading.signal;
            // An element without count, caret and selection is given up even if its value could be
            // hashed. The next poll looks for the focus again.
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
        });
}

// Makes the signal after the write the new baseline, so that the refresh and the poll do not take
// the write for typing. Comparisons wait until it has been read.
void FocusWatcher::didApplyEdit() {
    signalRefresh_->cancel();
    physicalEditPending_ = false;
    if (!focusedElement_) {
        return;
    }
    awaitingBaseline_ = true;
    const quint64 serial = ++baselines_;
    const quint64 generation = generation_;
    readThen([read = reader(), element = focusedElement_] { return read.signal(element); },
             [this, serial, generation](const FocusChangeSignal& signal) {
                 // If the element changed, its own baseline is kept, but the flag below is still
                 // cleared, or comparisons would stay off. After two quick writes, result 1 leaves
                 // the flag set until result 2 arrives.
                 if (generation == generation_) {
                     lastSignal_ = signal;
                 }
                 if (serial == baselines_) {
                     awaitingBaseline_ = false;
                 }
             });
}

// A short pause already pending is dropped, not carried over to the new delay; the next edit
// starts it again. The early pause goes with it, while a pending long one stays.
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
