#pragma once

#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/TaskPriority.h"

#include <functional>
#include <optional>
#include <stop_token>

namespace tazel {

// Whether the current task has been cancelled (false outside any task).
bool isCancelled();

// Throws `CancellationError` when the current task has been cancelled.
void checkCancellation();

// The current task's priority (`medium` outside any task).
TaskPriority currentPriority();

// Runs `onCancel` when the current task is cancelled while this object lives: at once, in the
// constructor, when the task is already cancelled; otherwise on the thread that cancels it. The
// destructor unregisters it, waiting for a run in progress on another thread to end (the semantics
// of std::stop_callback). Keep `onCancel` short and lock-free towards the task: it typically
// resumes a continuation or aborts a request. Outside any task it never runs.
class CancellationHandler {
public:
    explicit CancellationHandler(std::function<void()> onCancel);
    CancellationHandler(const CancellationHandler&) = delete;
    CancellationHandler& operator=(const CancellationHandler&) = delete;

private:
    std::optional<std::stop_callback<std::function<void()>>> callback_;
};

} // namespace tazel
