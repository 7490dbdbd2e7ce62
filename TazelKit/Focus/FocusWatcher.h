#pragma once

#include "Platform/AXObserver.h"
#include "Platform/Accessibility.h"
#include "Platform/KeyboardEvents.h"
#include "Platform/Workspace.h"
#include "TazelKit/Focus/Debouncer.h"
#include "TazelKit/Focus/FocusChangeSignal.h"
#include "TazelKit/Focus/FocusObservationAccess.h"
#include "TazelKit/Support/Async/Executor.h"

#include <functional>
#include <memory>
#include <optional>

namespace tazel {

class AppPolicyStore;
class Clock;

// Follows the focused editable text element of the frontmost other application and tells its
// owner when the element changes, when the user types into it, moves around in it or moves its
// window, and when typing pauses (early, short and long). It only observes; it never reads the
// text for its owner. Writes of the program's own are bracketed by `isApplyingEdit` and
// `didApplyEdit()` so that they do not count as typing. Main thread only.
//
// The main thread never waits on the watched application: where the desktop answers on any
// thread, every Accessibility read of the watcher (the focused element, whether it is editable,
// its signal, the observer's creation) runs on a queue of the watcher's own off the main thread,
// and its result is applied on the main thread, unless the watched element changed meanwhile. A
// stopped or hung application thus delays only the watcher's own view of it; the poll skips its
// turn while its previous read is still out. On a desktop that answers on the main thread only
// (the simulated one) the reads run at once, in line.
//
// Destroying a watcher stops it: its monitor, observers, poll and pending callbacks go with it.
class FocusWatcher {
public:
    // `short` and `long` are C++ keywords: the stages are spelled with a trailing underscore.
    enum class IdleStage { short_, long_ };

    static constexpr double earlyFeedbackDelay = 0.2;
    static constexpr double signalRefreshDelay = 0.25;
    static constexpr double observerRetryInterval = 2.0;
    static constexpr EventMask inputEvents = 0x240040A;
    static constexpr EventFlags shortcutModifiers = 0x1C0000; // Control, Option, Command

    struct Services {
        Accessibility& accessibility;
        KeyboardEvents& keyboard;
        Workspace& workspace;
        Clock& clock;
    };

    FocusWatcher(const AppPolicyStore& policies, double idleDelay, double longIdleDelay, Services services);
    // For tests: the Accessibility reads go through `access`.
    FocusWatcher(const AppPolicyStore& policies, double idleDelay, double longIdleDelay, Services services,
                 std::unique_ptr<FocusObservationAccess> access);
    ~FocusWatcher();
    FocusWatcher(const FocusWatcher&) = delete;
    FocusWatcher& operator=(const FocusWatcher&) = delete;

    std::function<void(const AXElement& element, const AppRef& app, IdleStage stage)> onTextIdle;
    std::function<void(const AXElement& element, const AppRef& app)> onEarlyPause;
    // The element is absent when no acceptable element is focused.
    std::function<void(const AXElement& element, const AppRef& app)> onFocusChanged;
    std::function<void()> onLayoutChanged;
    std::function<void()> onTyping;
    std::function<void()> onNavigation;

    // Asked with the bundle identifier (empty when the application has none), on the main thread.
    std::function<bool(const QString& bundleID)> permitsApp;
    // Asked with the reads of the element: off the main thread where those run there.
    std::function<bool(const AXElement& element)> permitsElement;

    // The largest character count whose value is still hashed; absent: no limit.
    std::optional<qint64> maximumObservedLength;
    double pollInterval = 0.5;

    void start();
    void stop();
    bool isRunning() const { return running_; }

    bool isApplyingEdit = false;
    // Called right after a write of the program's own, with `isApplyingEdit` still set.
    void didApplyEdit();

    double idleDelay() const { return debouncer_->delay(); }
    void setIdleDelay(double seconds);
    double longIdleDelay() const { return longDebouncer_->delay(); }
    void setLongIdleDelay(double seconds);

    // The element now watched, and its application.
    const AXElement& focusedElement() const { return focusedElement_; }
    const AppRef& observedApp() const { return observedApp_; }

    // Every notification name the watcher registers, on the application and on the element.
    static const QStringList& appNotifications();
    static const QStringList& elementNotifications();

private:
    struct Reader;
    struct ElementReading;

    // Runs `read` (which must not touch the watcher) where the desktop's reads run, then `apply`
    // with its result on the main thread, unless the watcher is gone by then.
    template <class Read, class Apply>
    void readThen(Read read, Apply apply);
    // What the reads need, taken on the main thread.
    Reader reader() const;

    void attach(const AppRef& app);
    void detach();
    void installObserver(const AppRef& app);
    // An observer of the application whose notifications reach the watcher while it lives.
    static std::unique_ptr<AXObserver> createObserver(Accessibility& accessibility, qint32 pid,
                                                      const std::weak_ptr<FocusWatcher*>& watcher);
    void adoptObserver(std::unique_ptr<AXObserver> observer, const AppRef& app);
    void observe(const AXElement& element, const ElementReading& reading);
    void readFocusThen(std::function<void(const std::optional<AXElement>&, const ElementReading&)> apply);
    void clearFocus(const AppRef& app);
    void handle(const QString& notification, const AXElement& element);
    void registerElementNotifications(const AXElement& element, bool add);
    void classifyInput(const InputEvent& event);
    void poll();
    void schedulePoll();
    // Whether a signal may be read for the observed application (the main-thread half of the rule).
    bool signalAllowed() const;
    void noteEdit();
    void noteNavigation();
    void scheduleSignalRefresh();
    void cancelPauseWork();
    double uptime() const;

    const AppPolicyStore& policies_;
    Services services_;
    // Shared with the reads still out when the watcher goes.
    std::shared_ptr<FocusObservationAccess> access_;
    // The watcher's reads, one at a time and in order, off the main thread; none when the desktop
    // answers on the main thread only.
    std::shared_ptr<Executor> reads_;
    // Raised whenever the watched application or element changes: a read begun before finds it
    // moved on and is dropped.
    quint64 generation_ = 0;
    // A poll's read is out (the last one started, by number): the next polls skip their turn.
    bool pollReading_ = false;
    quint64 polls_ = 0;
    // The signal after a write of the program's own is being read: nothing compares until then.
    bool awaitingBaseline_ = false;
    quint64 baselines_ = 0;

    std::unique_ptr<Debouncer> signalRefresh_ =
        std::make_unique<Debouncer>(services_.clock, signalRefreshDelay);
    std::unique_ptr<Debouncer> earlyDebouncer_ =
        std::make_unique<Debouncer>(services_.clock, earlyFeedbackDelay);
    std::unique_ptr<Debouncer> debouncer_;
    std::unique_ptr<Debouncer> longDebouncer_;
    bool physicalEditPending_ = false;
    double lastPhysicalInput_;
    double lastObserverAttempt_;

    ObservationTokenPtr inputMonitor_;
    ObservationTokenPtr activationToken_;
    ScopedTask pollTimer_;
    std::unique_ptr<AXObserver> observer_;
    AppRef observedApp_;
    AXElement focusedElement_;
    std::optional<FocusChangeSignal> lastSignal_;
    std::optional<qint32> targetPID_;
    bool running_ = false;
    // Shared with the closures of the observer, so that they do nothing once the watcher is gone.
    std::shared_ptr<FocusWatcher*> self_ = std::make_shared<FocusWatcher*>(this);
};

} // namespace tazel
