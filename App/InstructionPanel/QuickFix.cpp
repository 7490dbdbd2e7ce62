#include "App/InstructionPanel/QuickFix.h"

#include "App/InstructionPanel/InstructionPanelController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Support/Timeout.h"
#include "TazelKit/Support/TimeoutError.h"
#include "TazelKit/Zub/AXInstructionTarget.h"
#include "TazelKit/Zub/AutomaticEditEngine.h"
#include "TazelKit/Zub/FieldEligibility.h"

namespace tazel {

namespace {

const QString couldNotFix = QStringLiteral("Couldn't fix that");
const QString failureSymbol = QStringLiteral("exclamationmark.circle");

QByteArray logReason(const std::exception_ptr& error) {
    return FieldEligibility::Rejection::logReason(error).toUtf8();
}

} // namespace

QuickFix::QuickFix(InstructionPanelController& panel, std::shared_ptr<AutomaticEditEngine> intelligence,
                   UndoStore& undo, Clock& clock)
    : panel_(&panel)
    , intelligence_(std::move(intelligence))
    , undo_(undo)
    , clock_(clock)
    , self_(std::make_shared<QuickFix*>(this)) {
}

QuickFix::~QuickFix() {
    task_.cancel();
}

void QuickFix::run() {
    if (!panel_ || !panel_->readyForTrigger("Quick fix")) {
        return;
    }
    qCInfo(Log::overlay) << "Quick fix capture started";
    std::unique_ptr<AXInstructionTarget> captured;
    try {
        captured = panel_->captureField();
    } catch (...) {
        qCInfo(Log::overlay, "Quick fix capture rejected: %s",
               logReason(std::current_exception()).constData());
        return;
    }
    const std::shared_ptr<AXInstructionTarget> target = panel_->open(std::move(captured));
    if (panel_->hud != nullptr) {
        panel_->hud->showWorking(QStringLiteral("Fixing\u2026"), target->anchor(), 0);
    }
    const std::weak_ptr<QuickFix*> life = self_;
    task_ =
        spawn([life, target, clock = &clock_]() -> Task<void> { co_await perform(life, target, *clock); });
    // A dismissal of the panel cancels it.
    panel_->adopt(task_);
}

void QuickFix::cancel() {
    if (!panel_ || !panel_->target() || panel_->isShown()) {
        return;
    }
    qCInfo(Log::overlay) << "Quick fix cancelled for the mode menu";
    task_.cancel();
    hideHUD();
}

Task<void> QuickFix::perform(std::weak_ptr<QuickFix*> life, std::shared_ptr<AXInstructionTarget> target,
                             Clock& clock) {
    std::shared_ptr<AutomaticEditEngine> engine;
    if (const auto self = life.lock()) {
        engine = (*self)->intelligence_;
    } else {
        co_return;
    }
    const std::optional<QRectF> anchor = target->anchor();
    const QString text = target->snapshot().targetText();
    const ContextSignals fieldSignals = target->contextSignals();

    std::optional<AutomaticEditEngine::Candidate> candidate;
    std::exception_ptr failure;
    try {
        auto decide = [engine, text, fieldSignals]() -> Task<AutomaticEditEngine::Candidate> {
            co_await resumeOnMain();
            co_return co_await engine->candidate(text, fieldSignals, true);
        };
        candidate = co_await withTimeout(clock, timeout, std::move(decide));
        checkCancellation();
    } catch (...) {
        failure = std::current_exception();
    }
    auto self = life.lock();
    if (!self || !(*self)->panel_) {
        co_return;
    }
    InstructionPanelController* panel = (*self)->panel_;
    if (!failure) {
        if (panel->target() != target.get() || !target->validate()) {
            qCInfo(Log::overlay) << "Quick fix discarded: field changed while checking";
            (*self)->hideHUD();
            panel->finish(target.get());
            co_return;
        }
        const QByteArray level = candidate->decision.level.rawValue().toUtf8();
        if (!candidate->text) {
            if (const std::function<void()> handOver = panel->onNothingFound) {
                qCInfo(Log::overlay, "Quick fix found nothing level=%s; proofreading", level.constData());
                // The classic fix finds the field free; the HUD keeps working for it.
                panel->finish(target.get());
                handOver();
                co_return;
            }
            qCInfo(Log::overlay, "Quick fix found nothing level=%s", level.constData());
            (*self)->showMessage(QStringLiteral("Nothing to fix"), QStringLiteral("checkmark"), anchor, 1.2);
            panel->finish(target.get());
            co_return;
        }
        // The write runs as a task of its own: a dismissal meanwhile cancels this task, but the
        // write ends first and the tear-down waits for it.
        panel->setWriting(true);
        UndoStore* undo = &(*self)->undo_;
        const TaskHandle<void> write = spawn([target, edited = *candidate->text, undo]() -> Task<void> {
            co_await target->apply(edited, *undo);
        });
        self.reset();
        try {
            co_await write;
        } catch (...) {
            failure = std::current_exception();
        }
        self = life.lock();
        if (!self || !(*self)->panel_) {
            co_return;
        }
        panel = (*self)->panel_;
        panel->setWriting(false);
        if (!failure) {
            qCInfo(Log::overlay, "Quick fix applied level=%s", level.constData());
            (*self)->hideHUD();
            panel->finish(target.get());
            co_return;
        }
    }
    (*self)->report(failure, anchor);
    panel->finish(target.get());
}

void QuickFix::report(const std::exception_ptr& failure, const std::optional<QRectF>& anchor) const {
    try {
        std::rethrow_exception(failure);
    } catch (const TimeoutError&) {
        qCInfo(Log::overlay) << "Quick fix timed out";
        showMessage(QStringLiteral("Timed out. Text left unchanged."), QStringLiteral("clock"), anchor, 1.6);
        return;
    } catch (...) {
    }
    if (isCancelled()) {
        hideHUD();
        return;
    }
    qCInfo(Log::overlay, "Quick fix failed: %s", logReason(failure).constData());
    try {
        std::rethrow_exception(failure);
    } catch (const BetaError& error) {
        const QString message = error.errorDescription();
        showMessage(message.isEmpty() ? couldNotFix : message, failureSymbol, anchor, 2.6);
    } catch (...) {
        showMessage(couldNotFix, failureSymbol, anchor, 1.4);
    }
}

void QuickFix::showMessage(const QString& text, const QString& symbol, const std::optional<QRectF>& anchor,
                           double duration) const {
    if (panel_ && panel_->hud != nullptr) {
        panel_->hud->showMessage(text, symbol, anchor, duration);
    }
}

void QuickFix::hideHUD() const {
    if (panel_ && panel_->hud != nullptr) {
        panel_->hud->hide();
    }
}

} // namespace tazel
