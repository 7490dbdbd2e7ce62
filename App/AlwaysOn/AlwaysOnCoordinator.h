#pragma once

#include "App/AlwaysOn/AlwaysOnFieldState.h"
#include "App/AlwaysOn/AlwaysOnRequestBudget.h"
#include "App/AlwaysOn/CheckedTextCache.h"
#include "App/FixCoordination/ActivityLock.h"
#include "Platform/Platform.h"
#include "TazelKit/Engine/Fix/FixContext.h"
#include "TazelKit/Engine/Fix/FixEngine.h"
#include "TazelKit/Engine/Fix/FixOutcome.h"
#include "TazelKit/Engine/Fix/FixRequestScheduler.h"
#include "TazelKit/Engine/Text/TextSegment.h"
#include "TazelKit/Focus/FocusWatcher.h"
#include "TazelKit/Focus/InlineEditSession.h"
#include "TazelKit/Focus/TypingGuard.h"
#include "TazelKit/Overlay/FixPillController.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Overlay/OverlayEnvironment.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Subscription.h"
#include "TazelKit/TextAccess/AXTextProvider.h"

#include <QRectF>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tazel {

class AppPolicyStore;
class SettingsStore;
class UndoStore;
class UserDefaults;

// Checks the focused text field of another application whenever the user pauses typing, with the
// classic fix engine and without any gesture, in one of three behaviours the user picks: prepare
// the fix shortcut's request ahead of time; suggest a correction in the fix pill; or write it
// under the typing guard, with an undo entry and, on request, a confirmation pill.
//
// It follows its own focus watcher: focusing a field arms it, the first keystroke lets pauses
// through, a short pause checks the finished sentences before the caret from the point where the
// field was last found clean, a long one includes the unfinished sentence. Checks are budgeted
// (20 a minute, 10 per field), cached by everything that shapes the request (600 s, 300 keys) and
// run one at a time at background priority on the scheduler that the manual fix shares, so that a
// prepared request answers the shortcut and a manual fix cancels background work.
//
// Every asynchronous step carries the typing session's token: typing keeps a result deliverable
// later (it waits as the pending correction for the next pause); a focus change, navigation,
// settings change or invalidation drops it.
//
// Main thread only. Tasks hold the coordinator weakly; its destructor cancels them, and a task
// that resumes after it does nothing more (a write then under way is stopped by the cancellation;
// the destructor frees the busy flag it held).
class AlwaysOnCoordinator {
public:
    static constexpr qsizetype maximumSegmentLength = 800; // also the longest field prepared
    static constexpr qsizetype minimumPreparationLength = 5;
    static constexpr Duration ownWriteQuietPeriod = std::chrono::milliseconds(300);
    static constexpr Duration revertWindow = std::chrono::seconds(30);
    static constexpr double pillSeconds = 10;
    static constexpr double rejectedKeySeconds = 3.0;
    static constexpr qint64 unwatchedObservedLength = 800;

    static inline const QString automaticRolloutKey = QStringLiteral("enableZubAutomatic");

    // Everything the coordinator uses and does not own. All of it outlives the coordinator.
    struct Services {
        Platform platform;
        Clock& clock;
        SettingsStore& settings;
        AppPolicyStore& policies;
        // Where the rollout switches are read.
        const UserDefaults& defaults;
        HUDController& hud;
        UndoStore& undoStore;
        ActivityLock& activity;
        // The program's one write engine: a key press interrupts whichever write runs.
        WriteEngine& writeEngine;
        // For the coordinator's own pill and early-status HUD.
        OverlayEnvironment overlays;
    };

    // Without `requests` the coordinator makes its own scheduler over `engine` (60 s, 64 entries,
    // 256000 bytes, the clock's uptime); the program passes the one the manual fix uses.
    AlwaysOnCoordinator(Services services, FixEngine engine,
                        std::shared_ptr<FixRequestScheduler> requests = nullptr);
    ~AlwaysOnCoordinator();
    AlwaysOnCoordinator(const AlwaysOnCoordinator&) = delete;
    AlwaysOnCoordinator& operator=(const AlwaysOnCoordinator&) = delete;

    // Told true when a check starts and false when it ends or presentation is invalidated.
    std::function<void(bool)> onCheckingChanged;
    // Asked to undo the last fix when the user chooses undo in the confirmation pill.
    std::function<void()> onUndo;

    // Starts watching when `enabled`, both rollout switches read false and Accessibility is
    // trusted (all read at this call); otherwise stops and forgets the field.
    void setEnabled(bool enabled);
    // Withdraws everything shown and makes every running check stale; with `cancelRequests` also
    // cancels the preparation and the running check.
    void invalidatePresentation(bool cancelRequests);
    // A manual fix or the instruction panel started (true) or stopped (false) working on the field.
    void manualActivityChanged(bool busy);
    // Work that an idle restart for an update would cut short.
    bool hasUpdateBlockingWork() const;

    const FocusWatcher& watcher() const { return watcher_; }
    FocusWatcher& watcher() { return watcher_; }
    const FixPillController& pill() const { return pill_; }
    FixPillController& pill() { return pill_; }
    const HUDController& earlyStatus() const { return earlyStatus_; }
    bool isChecking() const { return inFlight_; }
    // Whether a check's or a preparation's request is under way.
    bool isRequesting() const {
        return (request_.isValid() && !request_.isFinished()) ||
               (preparation_.isValid() && !preparation_.isFinished());
    }

private:
    using Life = std::weak_ptr<AlwaysOnCoordinator*>;
    using IdleStage = FocusWatcher::IdleStage;

    // A typing pause to be handled when the running check ends.
    struct Pause {
        AXElement element;
        AppRef app;
        IdleStage stage;
    };
    // A correction on its way to the field, and everything it was made for.
    struct Correction {
        QString result;
        TextSegment segment;
        AXElement element;
        AppRef app;
        InlineEditSession::Token token;
        bool markCleanAfterApply = false;
    };
    // The last automatic write, to notice an editor that puts the original back. Continuous time.
    struct AppliedRecord {
        qsizetype location = 0;
        QString original;
        QString applied;
        Duration at{};
    };
    // One background check from its start.
    struct CheckRun {
        qint64 generation = 0;
        TextSegment segment;
        InlineEditSession::Token token;
        AXElement element;
        AppRef app;
        IdleStage stage;
        QString bundleID;
        Duration startedAt{};
    };

    static AlwaysOnCoordinator* alive(const Life& life);
    Life life() const { return self_; }

    void subscribe();
    void emptyCache();

    // The watcher's reports.
    void earlyPause(const AXElement& element, const AppRef& app);
    void textIdleReported(const AXElement& element, const AppRef& app, IdleStage stage);
    void focusChanged(const AXElement& element);
    void typing();

    bool isCurrent(const AXElement& element, const AppRef& app) const;
    qint64 showEarlyStatus(const QString& text, const AXElement& element);
    void retireEarlyStatus();
    bool allowRequest();
    QString cacheKey(const TextSegment& segment) const;
    std::optional<FixOutcome> cached(const TextSegment& segment);
    void remember(const TextSegment& segment, const FixOutcome& outcome);
    void markClean(const TextSegment& segment, const QString& value);
    void watch(const AXElement& element);
    FixContext context(const QString& bundleID, std::optional<WritingMode> mode, bool mayBeUnfinished,
                       bool allowsInlineActions) const;

    // Pauses.
    void prepareShortcut(const AXElement& element, const AppRef& app);
    void textIdle(const AXElement& element, const AppRef& app, IdleStage stage);
    bool deliverPending(const AXElement& element, const AppRef& app, IdleStage stage);
    void startCheck(const TextSegment& segment, const AXElement& element, const AppRef& app, IdleStage stage);
    static Task<void> runCheck(Life life, CheckRun run);
    void checkFailed(std::exception_ptr error, const CheckRun& run);
    void finishCheck(const CheckRun& run);
    void deliverLater(Correction correction);

    // Delivery.
    static Task<void> deliver(Life life, Correction correction);
    void offerPill(const Correction& correction);
    static Task<void> apply(Life life, Correction correction, bool deliberate);
    void applied(const Correction& correction, const AXTextProvider::DiffApplication& diff);
    void applyFailed(std::exception_ptr error, const Correction& correction, bool deliberate);
    void beginWrite();
    void endWrite();
    void noteRevertedWrite(const QString& text, const AppRef& app);
    void takeManualWriteAsChecked();
    std::optional<QRectF> anchorRect(const AXElement& element) const;
    bool segmentStands(const TextSegment& segment, const AXElement& element) const;
    bool permitsWrite(const Correction& correction) const;

    static QString bundleIDOf(const AppRef& app);
    Duration now() const { return clock_.continuousTime(); }

    Platform platform_;
    Clock& clock_;
    SettingsStore& settings_;
    AppPolicyStore& policies_;
    const UserDefaults& defaults_;
    FixEngine engine_;
    std::shared_ptr<FixRequestScheduler> requests_;
    TaskHandle<void> preparation_;
    TaskHandle<void> backgroundCheck_;
    TaskHandle<FixOutcome> request_; // the running check's request
    HUDController& hud_;
    UndoStore& undoStore_;
    ActivityLock& activity_;
    std::shared_ptr<AXTextProvider> ax_;
    FixPillController pill_;
    HUDController earlyStatus_;
    qint64 statusGeneration_ = 0;
    FocusWatcher watcher_;
    std::vector<Subscription> subscriptions_;
    std::optional<AlwaysOnFieldState> field_;
    CheckedTextCache checked_;
    AlwaysOnRequestBudget budget_;
    bool awaitingUserEdit_ = false;
    bool inFlight_ = false;
    std::optional<Pause> pendingRecheck_;
    std::optional<Duration> lastWriteAt_; // none: never
    InlineEditSession session_;
    bool lastIdleWasLong_ = false;
    std::optional<Correction> pendingCorrection_;
    TypingGuard typingGuard_;
    QSet<QString> autoWriteUnsupportedApps_;
    std::optional<AppliedRecord> lastApplied_;
    // The watched field's text when a manual fix, undo or instruction started on it.
    std::optional<QString> textBeforeManualWork_;
    // Tasks that are not checks or preparations: deliveries, writes, the policy follow-up.
    std::vector<AnyTaskHandle> tasks_;
    bool writing_ = false;
    std::shared_ptr<AlwaysOnCoordinator*> self_ = std::make_shared<AlwaysOnCoordinator*>(this);
};

} // namespace tazel
