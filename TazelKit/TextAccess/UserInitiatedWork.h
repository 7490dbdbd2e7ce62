#pragma once

#include "TazelKit/Support/Async/Async.h"

#include <utility>

namespace tazel {

// Runs `work` (a callable returning a T) in a detached task at user-initiated priority and awaits
// its value, so that the main thread stays free meanwhile; the awaiting task's cancellation is
// checked once the value is there. For the long comparisons of a write.
template <class T, class Work>
Task<T> userInitiatedWork(Work work) {
    auto run = [work = std::move(work)]() -> Task<T> { co_return work(); };
    const TaskHandle<T> handle = spawnDetached(TaskPriority::userInitiated, std::move(run));
    T value = co_await handle;
    checkCancellation();
    co_return value;
}

} // namespace tazel
