#pragma once

#include "App/FixCoordination/ActivityLock.h"
#include "Platform/Platform.h"
#include "TazelKit/Engine/Fix/ActionChoice.h"
#include "TazelKit/Engine/Fix/FixEngine.h"
#include "TazelKit/Engine/Fix/FixLatency.h"
#include "TazelKit/Engine/Fix/FixRequestScheduler.h"
#include "TazelKit/Engine/Fix/WritingMode.h"
#include "TazelKit/Engine/LocalTools/InlineAction.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Subscription.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/FrontmostAppTracker.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "TazelKit/TextAccess/TextCapture.h"

#include <QRectF>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tazel {

class HUDController;
class SettingsStore;
class TextAccess;
class UndoEntry;
class UndoStore;

// The classic fix of the focused field and its undo, behind the program's one busy flag.
//
// A trigger (the fix gesture or shortcut, a menu item, an action-bar pick) is turned into one fix
// task or refused: the action-menu trigger opens the action bar before trust and pause are looked
// at; a fix needs trust, an unpaused program and a free field. The fix task captures the field,
// sends it to the request scheduler, writes the result back (a diff of safe hunks, the whole
// text, or just an "@ask" command's answer), records an undo entry and tells the user through
// the HUD. An undo puts back the text that the newest recorded edit of the focused field
// replaced, whatever wrote it. A cancellation (a writing-mode change, the mode menu, the end of the
// program) lets a write under way end first, so that what reaches the field keeps its undo entry;
// the fix then ends without a word. A clipboard capture of a whole field that no write followed
// leaves no selection behind.
//
// `isRunning` and `ActivityLock::isBusy` are set when a fix or undo is accepted and cleared when
// its task ends, on every path; `onBusyChanged` hears true and false once each. Main thread only.
// The program keeps one coordinator for its whole life; whoever destroys one drains its tasks
// first (`tasks()`): the destructor cancels the running fix and undo, which still have to run to
// their end, and the picks that wait for the field, which then start nothing.
class FixCoordinator {
public:
    // What a caller asks for; callers that forward a trigger as a number use 0, 1, 2.
    enum class Trigger { defaultAction = 0, fixNow = 1, actionMenu = 2 };

    // A quick read of the focused field for the gesture routing.
    struct FocusedSelection {
        bool hasSelection = false;
        std::optional<QString> text;
        friend bool operator==(const FocusedSelection&, const FocusedSelection&) = default;
    };

    // Everything the coordinator uses and does not own. All of it outlives the coordinator.
    struct Services {
        Platform platform;
        Clock& clock;
        SettingsStore& settings;
        TextAccess& textAccess;
        // The program's one write engine, shared with every other writer.
        WriteEngine& writeEngine;
        HUDController& hud;
        UndoStore& undoStore;
        ActivityLock& activity;
        // The program's own bundle identifier: never the target of a fix.
        std::optional<QString> ownBundleID;
    };

    // Without `requests` the coordinator makes its own scheduler over `engine` (60 s, 64 entries,
    // 256000 bytes, the clock's uptime); the program passes the scheduler that always-on checking
    // shares.
    FixCoordinator(Services services, FixEngine engine,
                   std::shared_ptr<FixRequestScheduler> requests = nullptr);
    ~FixCoordinator();
    FixCoordinator(const FixCoordinator&) = delete;
    FixCoordinator& operator=(const FixCoordinator&) = delete;

    // Set by the program; called on the main thread.
    std::function<void(bool)> onBusyChanged;
    std::function<void()> onNeedsOnboarding;
    std::function<void()> onNeedsAPIKey;
    // Asks the shell to open the action bar at an anchor (screen coordinates; none: near the
    // pointer); the flag is the presenter's whole-field flag, always true from here.
    std::function<void(std::optional<QRectF>, bool)> onShowActionMenu;

    // Decides one manual trigger.
    void runFix(Trigger trigger, std::optional<ActionChoice> choice);
    // Runs an action-bar pick as soon as no fix runs, waiting at most about one second.
    void runWhenIdle(ActionChoice choice);
    // Starts an undo of the newest edit of the focused field.
    void runUndo();
    // The focused field's selection (else its value) for the routing; none without a target, for
    // an unreadable element and for password fields.
    std::optional<FocusedSelection> focusedSelection() const;

    bool isRunning() const { return isRunning_; }
    // The running fix task, if any; the shell may cancel it.
    const TaskHandle<void>& currentTask() const { return currentTask_; }
    // Every task of the coordinator that has not ended: the fix, the undo and the picks waiting for
    // the field.
    std::vector<AnyTaskHandle> tasks() const;
    // Whether a fix waits for its request's outcome.
    bool isRequesting() const { return request_.isValid() && !request_.isFinished(); }
    const FrontmostAppTracker& frontmost() const { return frontmost_; }
    FixRequestScheduler& requests() { return *requests_; }

    static constexpr int idleLooks = 20;
    static constexpr double idleLookInterval = 0.05; // seconds

private:
    // The fix task's work after the trigger was accepted; handles every failure itself.
    Task<void> performFix(std::optional<ActionChoice> choice, bool preferInlineCommands,
                          std::shared_ptr<FixLatency> latency);
    Task<void> performUndo();

    struct FixRun;
    Task<void> requestAndWrite(FixRun& run);
    Task<void> writeAnswer(FixRun& run, const InlineAction::AskCommand& command, const QString& outcomeText,
                           bool spellingOnly);
    Task<void> writeDiff(FixRun& run, const QString& outcomeText, bool spellingOnly);
    // The success steps: the `written` mark, the undo entry and a translation's language.
    void recordWrite(FixRun& run, const QString& original, const QString& result, const TextCapture& capture);
    // After an Accessibility write of `result` (from `at` in the capture's field) that ended with an
    // error: the success steps for what it left in the field, if anything.
    Task<void> recordLanded(FixRun& run, const TextCapture& capture, qsizetype at,
                            AXTextProvider::Offsets offsets, const QString& result);
    // After a diff application whose application stopped answering part-way and stayed silent:
    // waits for it once more, then takes back what reached the field the way its undo entry would,
    // so that the field reads as before; what cannot be taken back keeps its undo entry.
    Task<void> takeBack(FixRun& run, const AXTextProvider::DiffApplication& diff, qsizetype at,
                        AXTextProvider::Offsets offsets);
    // Runs `write` to its end (a cancellation does not stop it part-way). When it fails and
    // `recordsLanded`, first takes the success steps for what it left in the field (as
    // recordLanded), then rethrows.
    Task<void> writeToEnd(FixRun& run, const TextCapture& capture, qsizetype at,
                          AXTextProvider::Offsets offsets, const QString& result, bool recordsLanded,
                          std::function<Task<void>()> write);
    // The caret in `element` when its selection is collapsed, read off the main thread.
    Task<std::optional<qsizetype>> collapsedCaret(const AXElement& element);
    // A cancelled fix says nothing more: hides the HUD and answers true.
    bool endsQuietly();
    // The success steps, then the outcome's message (none once the fix is cancelled).
    void finishWrite(FixRun& run, const QString& original, const QString& result, const TextCapture& capture,
                     bool spellingOnly);
    // The code-rewrite check; a capture it cannot judge throws unsupportedTextLayout.
    bool acceptsCodeRewrite(const TextCapture& capture) const;
    void showRefusal(std::optional<QRectF> anchor, bool hasAction);
    void handleFixError(std::exception_ptr error, std::optional<QRectF> anchor, bool hasAction);
    void handleOtherError(const QString& message, std::optional<QRectF> anchor);
    void handle(const TextAccessError& error, std::optional<QRectF> anchor);

    Task<void> undoThroughClipboard(const UndoEntry& entry);
    Task<void> undoThroughAccessibility(const UndoEntry& entry, const AXElement& element, const AppRef& app);

    // A HUD message, only while "showHUD" is on; without an anchor, by the target application's
    // window.
    void showMessage(const QString& text, std::optional<QString> symbol, std::optional<QRectF> anchor,
                     double duration);
    void setBusy(bool busy);
    // What the user is told of an error: its own message.
    static QString userMessage(const std::exception_ptr& error);
    std::optional<qint32> targetPID() const;

    Platform platform_;
    Clock& clock_;
    SettingsStore& settings_;
    TextAccess& textAccess_;
    FixEngine engine_;
    std::shared_ptr<FixRequestScheduler> requests_;
    HUDController& hud_;
    UndoStore& undoStore_;
    ActivityLock& activity_;
    AXTextProvider ax_;
    FrontmostAppTracker frontmost_;
    bool isRunning_ = false;
    TaskHandle<void> currentTask_;
    TaskHandle<void> undoTask_;
    std::vector<TaskHandle<void>> waitingPicks_;
    TaskHandle<FixOutcome> request_;
    Subscription modeObserver_;
};

} // namespace tazel
