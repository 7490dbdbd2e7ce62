#pragma once

#include "App/FixCoordination/ActivityLock.h"
#include "App/InstructionPanel/InstructionInputPanel.h"
#include "Platform/ObservationToken.h"
#include "TazelKit/Overlay/OverlayEnvironment.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Zub/AXInstructionTarget.h"
#include "TazelKit/Zub/InstructionRecall.h"
#include "TazelKit/Zub/InstructionSession.h"

#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tazel {

class AutomaticEditEngine;
class HUDController;
class InstructionProvider;
class UndoStore;

// The instruction panel beside the caret: the user holds the gesture key, types what to do with
// the focused field of another application (or asks a question) and presses Return. An edit is
// written straight into the field with an undo entry; an answer is shown selected in the panel;
// Return on an empty input asks for a fix of the field as it is.
//
// The controller owns the panel, the captured field (`target`), the panel's session, one running
// task and the monitors that close the panel on a click elsewhere or when another application
// comes to the front. While a target is present the program's busy flag is held, from the capture
// to `finish`, and `onBusyChanged` hears both moments. Replies that arrive for a superseded
// request, a replaced target or a field that changed are dropped. Main thread only.
class InstructionPanelController final : public QObject {
    Q_OBJECT
public:
    // Everything the controller uses and does not own; all of it outlives the controller.
    struct Services {
        // Where fields are captured: the desktop, the policy store, the defaults and the clock.
        AXInstructionTarget::Environment capture;
        UndoStore& undo;
        ActivityLock& activity;
        OverlayEnvironment overlays;
    };

    // `allowed` is the shell's availability test, asked before every trigger and reply.
    // `intelligence` answers an empty instruction. Without `recall` the controller keeps its own
    // over the capture's defaults.
    InstructionPanelController(Services services, std::shared_ptr<InstructionProvider> provider,
                               std::function<bool()> allowed,
                               std::shared_ptr<AutomaticEditEngine> intelligence,
                               std::unique_ptr<InstructionRecall> recall = nullptr);
    ~InstructionPanelController() override;
    InstructionPanelController(const InstructionPanelController&) = delete;
    InstructionPanelController& operator=(const InstructionPanelController&) = delete;

    // Set by the shell.
    HUDController* hud = nullptr;
    std::function<void(bool)> onBusyChanged;
    std::function<void()> onNothingFound;

    // Opens the panel for the focused field.
    void show();
    // Sends the typed instruction; closes the panel while it shows an answer.
    void submit();
    // Closes an open panel, putting focus and selection back into the field when `restore`.
    void dismiss(bool restore);

    // Whether the panel is shown: a field is captured and the window is visible.
    bool isShown() const;
    AXInstructionTarget* target() const { return target_.get(); }
    const std::optional<InstructionSession>& session() const { return session_; }
    InstructionInputPanel& panel() const { return *panel_; }
    InstructionRecall& recall() const { return *recall_; }
    // Where the panel was placed: beside the caret, the field or the pointer.
    const QRectF& anchor() const { return anchor_; }
    // The running request or write.
    const TaskHandle<void>& task() const { return task_; }
    bool isBusy() const { return busy_; }
    bool isShowingAnswer() const { return showingAnswer_; }
    bool isClosing() const { return closing_; }
    bool isChoosingHistory() const { return choosingHistory_; }

    // The shared steps of a trigger, for the panel and the quick fix alike.
    //
    // Refuses, with a log line naming `trigger`, while a field is open, the busy flag is set or
    // `allowed()` is false.
    bool readyForTrigger(const char* trigger) const;
    // Captures the focused field for an instruction; throws what the capture throws.
    std::unique_ptr<AXInstructionTarget> captureField() const;
    // Keeps the captured field with a new session and takes the busy flag; gives the field kept,
    // which a task working on it holds until it ends.
    std::shared_ptr<AXInstructionTarget> open(std::unique_ptr<AXInstructionTarget> target);
    // Makes `task` the running task of the open field, which a dismissal cancels.
    void adopt(TaskHandle<void> task) { task_ = std::move(task); }
    // Ends the session of `target` when it is still the open one: stops and drops the target,
    // hides the panel, removes the monitors and releases the busy flag. The task handle is dropped,
    // not cancelled.
    void finish(const AXInstructionTarget* target);
    // A write into the open field runs: a dismissal meanwhile cancels it and leaves the tear-down
    // to the write's end.
    void setWriting(bool writing) { writing_ = writing; }
    bool isWriting() const { return writing_; }

    // Messages of the panel.
    static inline const QString fieldChangedMessage =
        QStringLiteral("The original field changed. Close this and try again.");
    static inline const QString verifyFailedMessage =
        QStringLiteral("Couldn't verify the change. Check the field; use Undo if needed.");
    static inline const QString requestFailedMessage = QStringLiteral("Couldn't do that — try again");
    static inline const QString nothingToFixAnswer = QStringLiteral("Nothing to fix.");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Task<void> request(QString instruction, std::shared_ptr<AXInstructionTarget> target,
                       InstructionSession::Request request);
    Task<void> write(QString text, std::shared_ptr<AXInstructionTarget> target);
    Task<void> close(bool restore, std::shared_ptr<AXInstructionTarget> target);

    void invalidated(const AXInstructionTarget* target);
    void applyPreview();
    void showAnswer(const QString& text);
    void textEdited();
    void showHistory();
    void historyChosen(int index);
    void choose(const QString& text, bool run);
    // The user typed or picked: back to input with the input's text as the instruction.
    void editSession();
    void setBusy(bool busy);
    void setMessage(const QString& text);
    void layout();
    QRectF chooseAnchor() const;
    void monitorDismissal();
    void removeMonitors();
    bool isCurrent(const AXInstructionTarget* target) const { return target && target == target_.get(); }

    Services services_;
    std::shared_ptr<InstructionProvider> provider_;
    std::function<bool()> allowed_;
    std::shared_ptr<AutomaticEditEngine> intelligence_;
    std::unique_ptr<InstructionRecall> recall_;
    std::unique_ptr<InstructionInputPanel> panel_;

    QRectF anchor_;
    std::shared_ptr<AXInstructionTarget> target_;
    std::optional<InstructionSession> session_;
    TaskHandle<void> task_;
    bool busy_ = false;
    bool showingAnswer_ = false;
    bool closing_ = false;
    bool choosingHistory_ = false;
    bool writing_ = false;
    bool watchingClicks_ = false;
    ObservationTokenPtr globalMouse_;
    ObservationTokenPtr activation_;
};

} // namespace tazel
