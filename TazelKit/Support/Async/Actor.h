#pragma once

#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/SerialExecutor.h"
#include "TazelKit/Support/Async/Task.h"

#include <memory>

namespace tazel {

// Base of a class whose state only its own executor touches, like an actor: each public coroutine
// starts with `co_await isolated();`, runs its synchronous stretches one at a time with every
// other call, and may be re-entered at each of its suspension points (other calls run while it
// waits). When the call's `Task` completes, the caller continues on its own executor.
//
// The executor is a serial queue on the thread pool by default; pass `MainExecutor::shared()` to
// confine the actor to the main thread.
class Actor {
public:
    const std::shared_ptr<Executor>& executor() const { return executor_; }

protected:
    explicit Actor(std::shared_ptr<Executor> executor = SerialExecutor::make())
        : executor_(std::move(executor)) {}
    ~Actor() = default;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    ExecutorHop isolated() const { return resumeOn(executor_); }

private:
    std::shared_ptr<Executor> executor_;
};

} // namespace tazel
