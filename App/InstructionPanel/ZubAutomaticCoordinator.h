#pragma once

#include "App/FixCoordination/ActivityLock.h"
#include "Platform/Platform.h"
#include "TazelKit/Engine/Fix/UndoEntry.h"
#include "TazelKit/Focus/FocusWatcher.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Subscription.h"
#include "TazelKit/Zub/AutomaticEditEngine.h"
#include "TazelKit/Zub/AutomaticUndoWatcher.h"

#include <QRectF>
#include <QSet>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace tazel {

class AppPolicyStore;
class AXInstructionTarget;
class HUDController;
class SettingsStore;
class UndoStore;
class UserDefaults;
class WriteEngine;

// The small automatic edits made after the user pauses typing in another application's field.
//
// Its own focus watcher reports the pauses; each pause captures the focused field, asks the
// decision service through the automatic edit engine (as a background request) whether and how to
// edit it, and logs the decision. When the rollout keys make automatic edits live and the level is
// within the live ceiling, the edit is written behind the busy flag with an undo entry of its own
// kind, and then watched for the user taking it back. Everything else stays a logged decision.
//
// Any cancel raises `revision`, so that a reply for an older pass is dropped; a write that has
// begun runs to its end. At most 20 decisions start in any 60 s, and the same text of the same
// application is not decided twice in a row. No log line carries the field's text.
//
// Main thread only; the program keeps one for its whole life.
class ZubAutomaticCoordinator {
public:
    // Everything the coordinator uses and does not own. All of it outlives the coordinator.
    struct Services {
        Platform platform;
        Clock& clock;
        SettingsStore& settings;
        AppPolicyStore& policies;
        UndoStore& undo;
        ActivityLock& activity;
        // The rollout keys, and the defaults a capture reads: the program's user defaults.
        UserDefaults& rollout;
        // The program's one write engine, through which a capture writes.
        WriteEngine& writeEngine;
    };

    // The idle delays and the decision time-out are in seconds.
    static constexpr double idleDelay = 0.9;
    static constexpr double longIdleDelay = 3600;
    static constexpr qint64 maximumObservedLength = 800;
    static constexpr std::size_t maximumStartsPerMinute = 20;
    static constexpr double decisionTimeout = 10;

    static inline const QString automaticKey = QStringLiteral("enableZubAutomatic");
    static inline const QString liveKey = QStringLiteral("zubAutomaticLive");
    static inline const QString liveCeilingKey = QStringLiteral("zubAutomaticLiveCeiling");

    // `allowedApps`, when given, limits the watcher to those bundle identifiers. Starts watching
    // when `enabled()`.
    ZubAutomaticCoordinator(Services services, std::shared_ptr<AutomaticEditEngine> engine,
                            std::optional<QSet<QString>> allowedApps = std::nullopt);
    ~ZubAutomaticCoordinator();
    ZubAutomaticCoordinator(const ZubAutomaticCoordinator&) = delete;
    ZubAutomaticCoordinator& operator=(const ZubAutomaticCoordinator&) = delete;

    // Set by the program right after creation.
    HUDController* hud = nullptr;

    // Whether automatic edits run now: the rollout key on, the managed connection chosen, not
    // paused, and trusted for Accessibility. Asked afresh each time.
    bool enabled() const;
    // Stops the running decision, if any, and forgets the captured field. `reason` is logged when
    // it stops a decision.
    void cancel(const QString& reason);
    // Cancels ("superseded"), stops the watcher and starts it again when `enabled()`.
    void refresh();
    // The pass after a typing pause: capture, decide, perhaps write.
    void idle();

    FocusWatcher& watcher() { return *watcher_; }
    AutomaticUndoWatcher& undoWatcher() { return *undoWatcher_; }
    // The running decision (and its write), while there is one.
    const TaskHandle<void>& task() const { return task_; }
    bool hasTask() const { return task_.isValid(); }
    std::uint64_t revision() const { return revision_; }

private:
    // One application's field text.
    struct Seen {
        QString bundleID;
        QString text;
        friend bool operator==(const Seen&, const Seen&) = default;
    };
    // What one decision task works on.
    struct Pass {
        std::uint64_t revision;
        QString bundleID;
        QString text;
        Duration started;
    };

    void installWatcherCallbacks();
    bool permitsApp(const QString& bundleID) const;
    static bool permitsElement(const AXElement& element);
    void earlyPause(const AXElement& element);
    void showChecking(const QRectF& anchor);
    // Hides the HUD while it still shows this coordinator's "Checking…".
    void hideChecking();
    bool startAllowed();

    static Task<void> decide(std::weak_ptr<ZubAutomaticCoordinator*> life,
                             std::shared_ptr<AXInstructionTarget> target, Pass pass);
    // After the reply: the checks, the decision's log line and the write when it is live.
    static Task<void> act(std::weak_ptr<ZubAutomaticCoordinator*> life, ZubAutomaticCoordinator* coordinator,
                          std::shared_ptr<AXInstructionTarget> target, const Pass& pass,
                          const AutomaticEditEngine::Candidate& candidate);
    void logStop(const QString& bundleID, const std::exception_ptr& error, bool cancelled) const;
    // The live ceiling of the rollout keys; skip when absent or not a level.
    EditLevel liveCeiling() const;
    void endWrite(const std::optional<UndoEntry>& latestBefore);
    void finish(const Pass& pass);
    double millisecondsSince(Duration start) const;
    Duration now() const;

    Platform platform_;
    Clock& clock_;
    SettingsStore& settings_;
    AppPolicyStore& policies_;
    UndoStore& undo_;
    ActivityLock& activity_;
    UserDefaults& rollout_;
    WriteEngine& writeEngine_;
    std::shared_ptr<AutomaticEditEngine> engine_;
    std::optional<QSet<QString>> allowedApps_;
    std::unique_ptr<AutomaticUndoWatcher> undoWatcher_;
    std::unique_ptr<FocusWatcher> watcher_;
    std::vector<Subscription> subscriptions_;
    ScopedTask pendingRefresh_;

    TaskHandle<void> task_;
    std::shared_ptr<AXInstructionTarget> target_;
    std::uint64_t revision_ = 0;
    std::optional<Seen> attempted_;
    std::optional<Seen> rejected_;
    // Start times of the decisions of the last minute, on the continuous clock.
    std::vector<Duration> times_;
    // When the watcher last reported typing; the clock's origin before any typing.
    Duration lastInput_{};
    QString cancelReason_ = QStringLiteral("superseded");
    bool writing_ = false;
    // The HUD's generation right after this coordinator showed "Checking…".
    std::optional<unsigned long long> checkingGeneration_;

    // Lets callbacks and the task find out whether the coordinator still exists.
    std::shared_ptr<ZubAutomaticCoordinator*> self_;
};

} // namespace tazel
