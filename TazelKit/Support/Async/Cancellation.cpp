/*
 * Answers cancellation and priority queries from whatever TaskContext::current() returns at the
 * moment of the call, with a fallback when it returns null.
 */
#include "TazelKit/Support/Async/Cancellation.h"

#include "TazelKit/Support/Async/TaskContext.h"

namespace tazel {

bool isCancelled() {
    const TaskContext* context = TaskContext::current();
    return context != nullptr && context->isCancelled();
}

void checkCancellation() {
    if (isCancelled()) {
        throw CancellationError();
    }
}

TaskPriority currentPriority() {
    const TaskContext* context = TaskContext::current();
    return context != nullptr ? context->priority() : TaskPriority::medium;
}

// Outside a task callback_ stays empty, because there is no stop token to register with.
CancellationHandler::CancellationHandler(std::function<void()> onCancel) {
    if (const TaskContext* context = TaskContext::current()) {
        callback_.emplace(context->stopToken(), std::move(onCancel));
    }
}

} // namespace tazel
