#pragma once

#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/Async/TaskHandle.h"

#include <QPointer>
#include <QRectF>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace tazel {

class Clock;
class AutomaticEditEngine;
class AXInstructionTarget;
class InstructionPanelController;
class UndoStore;

// The fix gesture's quick fix: the decision service judges the focused field's text (its
// selection, else all of it) and the edit it produces is written back with an undo entry, without
// the panel. When the service finds nothing to change the field is handed over to the classic fix
// through the panel's `onNothingFound`; every other outcome is told in the panel's HUD.
//
// It shares the instruction panel's one open field: the panel's trigger check, capture, busy flag
// and tear-down, so that a panel and a quick fix never run at once. A dismissal of the panel
// cancels a running quick fix; one that comes during the write leaves the tear-down to the
// write's end. Main thread only; the panel outlives it.
class QuickFix {
public:
    static constexpr double timeout = 15;

    // The decision's deadline is kept on `clock`, which outlives this object.
    QuickFix(InstructionPanelController& panel, std::shared_ptr<AutomaticEditEngine> intelligence,
             UndoStore& undo, Clock& clock);
    ~QuickFix();
    QuickFix(const QuickFix&) = delete;
    QuickFix& operator=(const QuickFix&) = delete;

    // Starts a quick fix of the focused field, unless the panel's trigger check or the capture
    // refuses it (a log line only).
    void run();
    // Stops a running quick fix, for the mode menu: only while a field is open and the panel is not
    // shown.
    void cancel();

    // The running quick fix, while there is one.
    const TaskHandle<void>& task() const { return task_; }

private:
    static Task<void> perform(std::weak_ptr<QuickFix*> life, std::shared_ptr<AXInstructionTarget> target,
                              Clock& clock);
    void report(const std::exception_ptr& failure, const std::optional<QRectF>& anchor) const;
    void showMessage(const QString& text, const QString& symbol, const std::optional<QRectF>& anchor,
                     double duration) const;
    void hideHUD() const;

    QPointer<InstructionPanelController> panel_;
    std::shared_ptr<AutomaticEditEngine> intelligence_;
    UndoStore& undo_;
    Clock& clock_;
    TaskHandle<void> task_;
    std::shared_ptr<QuickFix*> self_;
};

} // namespace tazel
