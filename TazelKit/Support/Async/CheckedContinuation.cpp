/*
 * Records where a suspended coroutine continues and settles the race between its suspension and
 * its resume. The awaiter calls prepare, then the body, then suspend. mutex_ guards both flags, so
 * whichever of suspend and resume comes second sees what the other did.
 */
#include "TazelKit/Support/Async/CheckedContinuation.h"

#include "TazelKit/Support/Async/AsyncLog.h"

namespace tazel::detail {

void ContinuationCore::prepare(std::coroutine_handle<> handle) {
    const std::lock_guard lock(mutex_);
    handle_ = handle;
    if (TaskContext* current = TaskContext::current()) {
        context_ = current->shared_from_this();
        executor_ = current->executor();
    } else {
        executor_ = TaskContext::defaultExecutor();
    }
}

bool ContinuationCore::suspend() {
    const std::lock_guard lock(mutex_);
    suspended_ = true;
    // False when the body already resumed: the coroutine then goes on directly, without a post.
    return !resumed_;
}

void ContinuationCore::markResumed() {
    const std::lock_guard lock(mutex_);
    // After a throwing body, a copy it kept can no longer store an outcome.
    resumed_ = true;
}

void ContinuationCore::reportIfNeverResumed() {
    bool resumed = false;
    {
        const std::lock_guard lock(mutex_);
        resumed = resumed_;
    }
    if (!resumed) {
        qCCritical(Log::concurrency).nospace()
            << "Continuation misuse: " << label_.c_str()
            << " leaked its continuation without resuming it; the task waiting on it stays suspended";
    }
}

void ContinuationCore::reportResumedTwice() const {
    qCCritical(Log::concurrency).nospace()
        << "Continuation misuse: " << label_.c_str() << " tried to resume its continuation more than once";
}

} // namespace tazel::detail
