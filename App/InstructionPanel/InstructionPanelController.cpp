/*
 * Takes one captured field from trigger to tear-down. A trigger passes readyForTrigger,
 * captureField and open; submit then spawns request, whose edit goes through applyPreview to
 * write, while an answer stays in the input until the user types or dismisses. The coroutines hold
 * the field by shared pointer and the controller by QPointer, and after a wait they check both
 * before touching shared state. Target, session and busy flag are taken in open and given up in
 * finish, which both write and close lead to.
 */
#include "App/InstructionPanel/InstructionPanelController.h"

#include "App/InstructionPanel/InstructionChip.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Zub/AutomaticEditEngine.h"
#include "TazelKit/Zub/FieldEligibility.h"
#include "TazelKit/Zub/InstructionProvider.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>

namespace tazel {

namespace {

using Kind = InstructionSession::State::Kind;

// The states in which the user's typing or a history pick takes the session back to input.
bool acceptsEdits(const std::optional<InstructionSession>& session) {
    if (!session) {
        return false;
    }
    // Applying and dismissed are left out, so typing can't disturb a write under way or revive a
    // session that has ended.
    const Kind kind = session->state().kind();
    return kind == Kind::preview || kind == Kind::answer || kind == Kind::input || kind == Kind::loading;
}

// What the panel tells the user of a failed request.
QString requestFailure(const std::exception_ptr& error) {
    // Rethrowing is how the type inside an exception_ptr is reached, so `error` must not be null.
    // A BetaError without a description falls through to the general message, as does any other
    // exception.
    try {
        std::rethrow_exception(error);
    } catch (const BetaError& beta) {
        const QString text = beta.errorDescription();
        if (!text.isEmpty()) {
            return text;
        }
    } catch (...) {
    }
    return InstructionPanelController::requestFailedMessage;
}

} // namespace

// Without a given recall, the default one reads services_, which works because services_ is
// declared, and so initialised, before recall_. The panel's callbacks can hold a bare `this`
// because the controller owns the panel.
InstructionPanelController::InstructionPanelController(Services services,
                                                       std::shared_ptr<InstructionProvider> provider,
                                                       std::function<bool()> allowed,
                                                       std::shared_ptr<AutomaticEditEngine> intelligence,
                                                       std::unique_ptr<InstructionRecall> recall)
    : services_(std::move(services))
    , provider_(std::move(provider))
    , allowed_(std::move(allowed))
    , intelligence_(std::move(intelligence))
    , recall_(recall ? std::move(recall) : std::make_unique<InstructionRecall>(services_.capture.defaults))
    , panel_(std::make_unique<InstructionInputPanel>(services_.overlays)) {
    panel_->onEscape = [this] { dismiss(true); };
    panel_->onSubmit = [this] { submit(); };
    panel_->onHistory = [this] { showHistory(); };
    panel_->onTextEdited = [this] { textEdited(); };
    layout();
}

// Does not go through finish, so onBusyChanged is not called. The busy flag is released only while
// a target is held; otherwise it may have been set by someone else.
InstructionPanelController::~InstructionPanelController() {
    task_.cancel();
    removeMonitors();
    if (target_) {
        target_->onInvalidated = nullptr;
        target_->stop();
        services_.activity.isBusy = false;
    }
}

// False during a write although the target is still held, because applyPreview hides the panel
// first.
bool InstructionPanelController::isShown() const {
    return target_ && panel_->isVisible();
}

// The open target is tested before the busy flag because open sets that flag too, and the log
// should name the nearer cause. An empty `allowed_` counts as a refusal.
bool InstructionPanelController::readyForTrigger(const char* trigger) const {
    const char* refusal = nullptr;
    if (target_) {
        refusal = "previous request still open";
    } else if (services_.activity.isBusy) {
        refusal = "busy";
    } else if (!allowed_ || !allowed_()) {
        refusal = "not allowed";
    }
    if (refusal) {
        qCInfo(Log::overlay, "%s ignored: %s", trigger, refusal);
        return false;
    }
    return true;
}

std::unique_ptr<AXInstructionTarget> InstructionPanelController::captureField() const {
    return AXInstructionTarget::capture(services_.capture, FieldEligibility::Intent::instruction,
                                        EditLevel::rewrite);
}

// Expects readyForTrigger to have passed: a target still held here would be replaced without being
// stopped. The session starts from the snapshot taken at capture, and accept later gets a fresh
// one to compare.
std::shared_ptr<AXInstructionTarget>
InstructionPanelController::open(std::unique_ptr<AXInstructionTarget> target) {
    target_ = std::shared_ptr<AXInstructionTarget>(std::move(target));
    session_.emplace(target_->snapshot());
    services_.activity.isBusy = true;
    if (onBusyChanged) {
        onBusyChanged(true);
    }
    return target_;
}

void InstructionPanelController::show() {
    if (!readyForTrigger("Instruction panel")) {
        return;
    }
    qCInfo(Log::overlay, "Instruction panel capture started");
    std::unique_ptr<AXInstructionTarget> captured;
    // Nothing has been taken yet, so a rejected capture needs no tear-down and leaves the busy
    // flag free.
    try {
        captured = captureField();
    } catch (...) {
        qCInfo(Log::overlay, "Instruction panel capture rejected: %s",
               qUtf8Printable(FieldEligibility::Rejection::logReason(std::current_exception())));
        session_.reset();
        return;
    }
    open(std::move(captured));

    const QPointer<InstructionPanelController> self(this);
    // Weak because the callback is stored in the target itself: a shared pointer there would keep
    // the target alive for good.
    const std::weak_ptr<AXInstructionTarget> watched = target_;
    target_->onInvalidated = [self, watched] {
        const std::shared_ptr<AXInstructionTarget> target = watched.lock();
        if (self && target) {
            self->invalidated(target.get());
        }
    };

    panel_->input()->clear();
    showingAnswer_ = false;
    panel_->actionChip()->hide();
    setBusy(false);
    setMessage(QString());
    // The anchor has to be chosen before layout, which places the panel by it.
    anchor_ = chooseAnchor();
    layout();
    panel_->orderFront();
    monitorDismissal();
    qCInfo(Log::overlay, "Instruction panel presented");
}

QRectF InstructionPanelController::chooseAnchor() const {
    if (const std::optional<QRectF>& caret = target_->anchor()) {
        qCInfo(Log::overlay, "Instruction panel anchored to caret");
        return *caret;
    }
    // The y axis points up, so QRectF's bottom() is the field's upper edge on screen. A field at x
    // 100, y 200, 60 high has bottom() 260 and gives an anchor at x 106 spanning y 236 to 256.
    if (const std::optional<QRectF>& frame = target_->fieldFrame()) {
        qCInfo(Log::overlay, "Instruction panel anchored to field frame");
        // Level with the field's first line, just inside its left edge.
        return QRectF(frame->left() + 6, frame->bottom() - 4 - 20, 0, 20);
    }
    qCInfo(Log::overlay, "Instruction panel anchored to pointer");
    // The last resort is a strip 24 high centred on the pointer: a pointer at y 300 gives 288 to
    // 312.
    const QPointF pointer = services_.overlays.screens->mouseLocation();
    return QRectF(pointer.x(), pointer.y() - 12, 1, 24);
}

// Keeps the target and the busy flag: the panel stays open with its message until the user
// dismisses it. The first test drops a late notice from a target that is no longer the open one.
void InstructionPanelController::invalidated(const AXInstructionTarget* target) {
    if (!isCurrent(target)) {
        return;
    }
    task_.cancel();
    if (session_) {
        session_->dismiss();
    }
    setBusy(false);
    setMessage(fieldChangedMessage);
    layout();
}

void InstructionPanelController::submit() {
    // The input now holds the answer, not an instruction, so Return closes the panel instead of
    // sending that text.
    if (showingAnswer_) {
        dismiss(true);
        return;
    }
    if (!target_ || !session_) {
        return;
    }
    if (!allowed_() || !target_->validate()) {
        return;
    }
    // A preview still waiting here is one whose write did not start; Return tries it again without
    // a new request.
    if (session_->state().kind() == Kind::preview) {
        applyPreview();
        return;
    }
    // Trimmed, so an input of spaces alone counts as empty and asks for the fix. The value from
    // begin goes back with the reply, which lets the session tell this request from a later one.
    const QString instruction = panel_->input()->text().trimmed();
    const std::optional<InstructionSession::Request> started = session_->begin();
    if (!started) {
        return;
    }
    panel_->actionChip()->hide();
    setBusy(true);
    setMessage(QString());
    layout();
    const QPointer<InstructionPanelController> self(this);
    task_ = spawn([self, instruction, target = target_, started = *started]() -> Task<void> {
        if (self) {
            co_await self->request(instruction, target, started);
        }
    });
}

Task<void> InstructionPanelController::request(QString instruction,
                                               std::shared_ptr<AXInstructionTarget> target,
                                               InstructionSession::Request request) {
    // The controller may go while the request waits: everything used afterwards is held here.
    const QPointer<InstructionPanelController> self(this);
    const std::shared_ptr<InstructionProvider> provider = provider_;
    const std::shared_ptr<AutomaticEditEngine> intelligence = intelligence_;
    // Read before the first wait, so the request works on the text as captured.
    const QString text = target->snapshot().targetText();
    const ContextSignals fieldSignals = target->contextSignals();

    std::optional<InstructionResult> result;
    std::exception_ptr failure;
    try {
        // An empty instruction goes to the engine instead of the provider. A candidate without
        // text becomes an answer, so "Nothing to fix." is shown in the panel and never written
        // into the field.
        if (!instruction.isEmpty()) {
            result = co_await provider->respond(instruction, text, fieldSignals);
        } else {
            const AutomaticEditEngine::Candidate candidate =
                co_await intelligence->candidate(text, fieldSignals, true);
            result = candidate.text ? InstructionResult::edit(*candidate.text)
                                    : InstructionResult::answer(nothingToFixAnswer);
        }
        // Inside the try, so a cancellation noticed only once the reply is there ends in the
        // failure branch too.
        checkCancellation();
    } catch (...) {
        failure = std::current_exception();
    }
    // Has to come before any member is used, since the controller may have gone during the wait.
    if (!self) {
        co_return;
    }

    if (failure) {
        // Whoever cancelled the task or replaced the target has already set the busy state and
        // message; reporting a failure here would overwrite them.
        if (isCancelled() || !isCurrent(target.get())) {
            co_return;
        }
        if (session_) {
            session_->fail(request);
        }
        setBusy(false);
        qCInfo(Log::overlay, "Instruction panel request failed: %s",
               qUtf8Printable(FieldEligibility::Rejection::logReason(failure)));
        setMessage(requestFailure(failure));
        layout();
        co_return;
    }

    // Permission, target and field are asked again because each may have changed during the wait.
    if (!allowed_() || !isCurrent(target.get()) || !target->validate()) {
        co_return;
    }
    if (result->kind() == InstructionResult::Kind::edit) {
        // The flag marks the text as an edit, not an answer. applyPreview goes on only from the
        // preview state, and then writes at once without a second Return.
        if (session_) {
            session_->receive(result->text(), false, request);
        }
        recall_->remember(instruction, ContextKind::other);
        applyPreview();
        co_return;
    }
    // An answer's action is not offered.
    setBusy(false);
    if (session_) {
        session_->receive(result->text(), true, request);
    }
    if (!instruction.isEmpty()) {
        recall_->remember(instruction, ContextKind::other);
    }
    showAnswer(result->text());
}

// The input doubles as the answer's display. The flag is set before layout, which needs it to
// widen the card, and it also makes the next Return close the panel.
void InstructionPanelController::showAnswer(const QString& text) {
    showingAnswer_ = true;
    panel_->actionChip()->hide();
    // Comes before the selection because setText drops any selection. For "Nothing to fix.", 15
    // characters, the selection below starts at 15 with length -15, leaving the cursor at 0.
    panel_->input()->setText(text);
    setMessage(QString());
    layout();
    panel_->input()->setFocus(Qt::OtherFocusReason);
    // All of it selected for copying, the cursor at the start: a long answer shows its beginning
    // and its tail is what the one-line input cuts.
    panel_->input()->setSelection(static_cast<int>(text.size()), -static_cast<int>(text.size()));
}

void InstructionPanelController::applyPreview() {
    if (!target_ || !session_ || session_->state().kind() != Kind::preview) {
        return;
    }
    // Read afresh from the field, not taken from the capture, so accept compares against what is
    // there now. Without a snapshot nothing is written.
    const std::optional<FieldSnapshot> current = target_->currentSnapshot();
    if (!current) {
        return;
    }
    // The target writes the preview over the range it was asked for; the session only checks that
    // the field still matches.
    const QString preview = session_->state().text();
    if (!session_->accept(*current)) {
        return;
    }
    // Set before the spawn, `writing_` makes a dismissal from here on wait for the write. The new
    // handle replaces that of the request that may be calling this, so request returns straight
    // afterwards.
    panel_->orderOut();
    writing_ = true;
    const QPointer<InstructionPanelController> self(this);
    task_ = spawn([self, text = preview, target = target_]() -> Task<void> {
        if (self) {
            co_await self->write(text, target);
        }
    });
}

Task<void> InstructionPanelController::write(QString text, std::shared_ptr<AXInstructionTarget> target) {
    const QPointer<InstructionPanelController> self(this);
    // Taken before the wait because `services_` goes with the controller, while the undo store
    // outlives it.
    UndoStore& undo = services_.undo;
    std::exception_ptr failure;
    // The inner task borrows text, target and undo by reference, which holds because this
    // coroutine's frame waits for it to end.
    try {
        // A task of its own: a dismissal meanwhile cancels this one, but the write ends first (with
        // its undo entry) and the tear-down waits for it.
        co_await runToEnd([&]() -> Task<void> { co_await target->apply(text, undo); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isCurrent(target.get())) {
        co_return;
    }
    // Cleared before the outcome is handled: after a failed write the panel returns, and
    // dismissing it must then run close instead of waiting for a write that is over.
    writing_ = false;
    if (!failure) {
        if (hud) {
            hud->hide();
        }
        finish(target.get());
        co_return;
    }
    // Dismissed during the write: the panel is already hidden, so the failure is not shown and
    // only the tear-down is left.
    if (closing_) {
        finish(target.get());
        co_return;
    }
    // The panel returns only to show the message. The session takes no more requests, but target
    // and busy flag stay until the user dismisses it.
    if (session_) {
        session_->dismiss();
    }
    setBusy(false);
    setMessage(verifyFailedMessage);
    layout();
    panel_->orderFront();
}

void InstructionPanelController::textEdited() {
    // Typing over an answer makes the text an instruction again, so the next Return sends it
    // instead of closing.
    if (showingAnswer_) {
        showingAnswer_ = false;
        layout();
    }
    task_.cancel();
    task_ = {};
    panel_->actionChip()->hide();
    // The cancelled request leaves the busy state alone, so it is cleared here.
    setBusy(false);
    editSession();
    // A dismissed session takes no more requests: its message says why and stays.
    if (!session_ || session_->state().kind() != Kind::dismissed) {
        setMessage(QString());
    }
    layout();
}

void InstructionPanelController::editSession() {
    if (acceptsEdits(session_)) {
        session_->edit(panel_->input()->text());
    }
}

void InstructionPanelController::showHistory() {
    // A loading request is left alone: its reply lands unless an entry is picked, which cancels
    // it as typing does.
    if (!session_ || session_->state().kind() != Kind::loading) {
        editSession();
    }
    const QPointer<InstructionPanelController> self(this);
    // Set before the menu opens: the menu is a window of its own, and eventFilter would take a
    // click in it for a click outside the panel. The second callback clears it whether or not an
    // entry was picked.
    choosingHistory_ = true;
    panel_->showHistory(
        recall_->recent(),
        [self](int index) {
            if (self) {
                self->historyChosen(index);
            }
        },
        [self] {
            if (self) {
                self->choosingHistory_ = false;
            }
        });
}

// A pick only fills the input; the user still presses Return. An index outside the list is
// ignored.
void InstructionPanelController::historyChosen(int index) {
    const QStringList& recent = recall_->recent();
    if (index >= 0 && index < recent.size()) {
        choose(recent.at(index), false);
    }
}

// Repeats by hand what textEdited does, because text set by the program does not trigger
// onTextEdited. The input is filled before editSession, which reads the instruction from it.
void InstructionPanelController::choose(const QString& text, bool run) {
    if (session_ &&
        (session_->state().kind() == Kind::applying || session_->state().kind() == Kind::dismissed)) {
        return;
    }
    task_.cancel();
    panel_->input()->setText(text);
    editSession();
    panel_->actionChip()->hide();
    setBusy(false);
    panel_->input()->setFocus(Qt::OtherFocusReason);
    setMessage(QString());
    layout();
    if (run) {
        submit();
    }
}

// Escape, a click and an activation can all report the same departure; `closing_` lets the first
// through and turns the others away until finish clears it.
void InstructionPanelController::dismiss(bool restore) {
    if (!target_ || closing_) {
        return;
    }
    qCInfo(Log::overlay, "Instruction panel dismiss restore=%s", restore ? "true" : "false");
    closing_ = true;
    task_.cancel();
    panel_->orderOut();
    // Starting close here would stop the target under the running write.
    if (writing_ || (session_ && session_->state().kind() == Kind::applying)) {
        // The write, just cancelled, tears the session down when it ends.
        return;
    }
    if (session_) {
        session_->dismiss();
    }
    const QPointer<InstructionPanelController> self(this);
    task_ = spawn([self, restore, target = target_]() -> Task<void> {
        if (self) {
            co_await self->close(restore, target);
        }
    });
}

// finish runs even when restoring throws; otherwise the target and busy flag would stay held and
// every later trigger would be refused.
Task<void> InstructionPanelController::close(bool restore, std::shared_ptr<AXInstructionTarget> target) {
    const QPointer<InstructionPanelController> self(this);
    if (restore) {
        try {
            co_await target->restore();
        } catch (...) {
            // The field stays as the user left it.
        }
    }
    if (self) {
        finish(target.get());
    }
}

void InstructionPanelController::finish(const AXInstructionTarget* target) {
    if (!isCurrent(target)) {
        return;
    }
    panel_->actionChip()->hide();
    setBusy(false);
    // Cleared before stop, so that stopping can't come back through invalidated.
    target_->onInvalidated = nullptr;
    target_->stop();
    target_.reset();
    session_.reset();
    panel_->orderOut();
    removeMonitors();
    writing_ = false;
    // Released before the callback, so a listener told false finds the flag already free.
    services_.activity.isBusy = false;
    if (onBusyChanged) {
        onBusyChanged(false);
    }
    // The handle may belong to the write or close that is calling this, so it is only let go.
    task_ = {};
    closing_ = false;
}

void InstructionPanelController::setBusy(bool busy) {
    busy_ = busy;
    panel_->setBusy(busy);
}

void InstructionPanelController::setMessage(const QString& text) {
    panel_->setMessage(text);
}

// Needed after each change to the anchor, the answer flag or the message, since none of them moves
// the panel by itself.
void InstructionPanelController::layout() {
    panel_->layout(anchor_, showingAnswer_);
}

void InstructionPanelController::monitorDismissal() {
    // Clears earlier monitors first, so that opening again never leaves two sets.
    removeMonitors();
    const QPointer<InstructionPanelController> self(this);
    // Clicks in this program's other windows.
    qApp->installEventFilter(this);
    watchingClicks_ = true;
    // Clicks in other applications.
    globalMouse_ = services_.capture.platform.keyboard.addGlobalMonitor(
        eventMaskBit(InputEvent::Type::leftMouseDown) | eventMaskBit(InputEvent::Type::rightMouseDown),
        [self](const InputEvent&) {
            if (self) {
                self->dismiss(true);
            }
        });
    Workspace& workspace = services_.capture.platform.workspace;
    activation_ = workspace.observeActivation([self, &workspace](const AppRef& app) {
        // Activating the panel itself reports this process and must not close it. A write under
        // way is left to end.
        if (!self || !app || app->processIdentifier() == workspace.currentProcessId() || self->closing_ ||
            (self->session_ && self->session_->state().kind() == Kind::applying)) {
            return;
        }
        if (self->target_ && app->processIdentifier() == self->target_->snapshot().identity().processID) {
            // Not another application: the window manager gave the keyboard back to the field's
            // own (after a restore, or as a late notice of the activation before the capture).
            // The open panel takes it again, so that what the user types next never lands in
            // the field.
            if (self->panel_->isVisible()) {
                self->panel_->orderFront();
            }
            return;
        }
        qCInfo(Log::overlay, "Instruction panel dismissed after app activation");
        self->dismiss(true);
    });
}

void InstructionPanelController::removeMonitors() {
    // Also runs with nothing installed, as when finish ends a field that was opened without show.
    if (watchingClicks_) {
        qApp->removeEventFilter(this);
        watchingClicks_ = false;
    }
    globalMouse_.reset();
    activation_.reset();
}

// Installed on the application, this sees the events of all its objects, so the type is tested
// before the cast and non-widgets are skipped. The press is not consumed: the clicked widget still
// gets it.
bool InstructionPanelController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && !choosingHistory_) {
        const auto* click = static_cast<QMouseEvent*>(event);
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (click->button() == Qt::LeftButton || click->button() == Qt::RightButton) &&
            widget->window() != panel_.get()) {
            dismiss(true);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tazel
