#pragma once

#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/Async/TaskShutdown.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tazel {

namespace detail {

class SpawnStateBase {
public:
    explicit SpawnStateBase(std::shared_ptr<TaskContext> context) : context_(std::move(context)) {}

    const std::shared_ptr<TaskContext>& context() const { return context_; }

    bool isFinished() const {
        const std::lock_guard lock(mutex_);
        return finished_;
    }

    // Registers an awaiter; false when the task has already finished.
    bool addWaiter(std::coroutine_handle<> awaiting) {
        const std::lock_guard lock(mutex_);
        if (finished_) {
            return false;
        }
        Waiter waiter{awaiting, nullptr, nullptr};
        if (TaskContext* current = TaskContext::current()) {
            waiter.context = current->shared_from_this();
            waiter.executor = current->executor();
        }
        waiters_.push_back(std::move(waiter));
        return true;
    }

    void fail(std::exception_ptr error) {
        finish([&] { error_ = std::move(error); });
    }

protected:
    template <typename Store>
    void finish(Store store) {
        std::vector<Waiter> waiters;
        {
            const std::lock_guard lock(mutex_);
            if (finished_) {
                return;
            }
            store();
            finished_ = true;
            waiters.swap(waiters_);
        }
        for (Waiter& waiter : waiters) {
            resumeLater(std::move(waiter.context), std::move(waiter.executor), waiter.handle);
        }
    }

    void rethrowIfFailed() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

    mutable std::mutex mutex_;

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        std::shared_ptr<TaskContext> context;
        std::shared_ptr<Executor> executor;
    };

    std::shared_ptr<TaskContext> context_;
    bool finished_ = false;
    std::exception_ptr error_;
    std::vector<Waiter> waiters_;
};

template <typename T>
class SpawnState : public SpawnStateBase {
public:
    using SpawnStateBase::SpawnStateBase;
    void succeed(T value) {
        finish([&] { value_.emplace(std::move(value)); });
    }
    // Only after the task finished.
    T value() const {
        const std::lock_guard lock(mutex_);
        rethrowIfFailed();
        return *value_;
    }

private:
    std::optional<T> value_;
};

template <>
class SpawnState<void> : public SpawnStateBase {
public:
    using SpawnStateBase::SpawnStateBase;
    void succeed() {
        finish([] {});
    }
    void value() const {
        const std::lock_guard lock(mutex_);
        rethrowIfFailed();
    }
};

} // namespace detail

// The part of a task handle that does not depend on the result type.
class AnyTaskHandle {
public:
    AnyTaskHandle() = default;

    bool isValid() const { return state_ != nullptr; }
    void cancel() const {
        if (state_) {
            state_->context()->cancel();
        }
    }
    bool isCancelled() const { return state_ && state_->context()->isCancelled(); }
    bool isFinished() const { return state_ && state_->isFinished(); }
    TaskPriority priority() const { return state_ ? state_->context()->priority() : TaskPriority::medium; }
    // Raises the task's priority (never lowers it); work it posts from now on runs at it.
    void raisePriority(TaskPriority priority) const {
        if (state_) {
            state_->context()->raisePriority(priority);
        }
    }

protected:
    explicit AnyTaskHandle(std::shared_ptr<detail::SpawnStateBase> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::SpawnStateBase> state_;
};

// A spawned task. Copyable; any number of tasks may await it (`co_await handle` gives each a copy
// of the value or rethrows the error). Dropping every handle neither cancels nor stops the task;
// awaiting it from a task that gets cancelled does not cancel it either.
template <typename T = void>
class TaskHandle : public AnyTaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::SpawnState<T>> state) : AnyTaskHandle(state) {}

    // The value or error of a finished task, for plain code (tests) that cannot await.
    T result() const { return typed().value(); }

    auto operator co_await() const noexcept {
        return Awaiter{std::static_pointer_cast<detail::SpawnState<T>>(state_)};
    }

private:
    const detail::SpawnState<T>& typed() const { return static_cast<const detail::SpawnState<T>&>(*state_); }

    struct Awaiter {
        std::shared_ptr<detail::SpawnState<T>> state;
        bool await_ready() const noexcept { return state->isFinished(); }
        bool await_suspend(std::coroutine_handle<> awaiting) const { return state->addWaiter(awaiting); }
        T await_resume() const { return state->value(); }
    };
};

namespace detail {

template <typename T, typename Operation>
Task<void> runSpawned(StartIn, Operation operation, std::shared_ptr<SpawnState<T>> state) {
    // A new task does not run inside its creator's call: it starts from its executor's queue.
    co_await yieldNow();
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::invoke(operation);
            state->succeed();
        } else {
            state->succeed(co_await std::invoke(operation));
        }
    } catch (...) {
        state->fail(std::current_exception());
    }
}

template <typename Operation>
using SpawnResult = typename std::invoke_result_t<std::decay_t<Operation>&>::value_type;

template <typename Operation>
TaskHandle<SpawnResult<Operation>> start(std::shared_ptr<TaskContext> context, Operation&& operation) {
    using T = SpawnResult<Operation>;
    auto state = std::make_shared<SpawnState<T>>(context);
    registerTask(state);
    // The operation (a lambda and its captures) lives in the frame of the running task.
    (void)runSpawned<T>(StartIn{std::move(context)},
                        std::decay_t<Operation>(std::forward<Operation>(operation)), state);
    return TaskHandle<T>(std::move(state));
}

} // namespace detail

// Starts `operation` (a callable returning `Task<T>`) as a new task, like an unstructured task:
// it inherits the current task's priority, task-local values and executor (from plain code: the
// main loop on the main thread), but has its own cancellation. It starts from the executor's queue,
// never inside this call.
template <typename Operation>
auto spawn(Operation&& operation) {
    return detail::start(TaskContext::makeChild(TaskContext::current()), std::forward<Operation>(operation));
}

// Like `spawn`, but the new task runs on `executor` (for example the thread pool, to keep work off
// the main thread while it inherits priority and task-local values).
template <typename Operation>
auto spawnOn(std::shared_ptr<Executor> executor, Operation&& operation) {
    return detail::start(TaskContext::makeChild(TaskContext::current(), std::move(executor)),
                         std::forward<Operation>(operation));
}

// Starts `operation` as a task that inherits nothing, on the shared thread pool at `priority`.
template <typename Operation>
auto spawnDetached(TaskPriority priority, Operation&& operation) {
    return detail::start(TaskContext::makeDetached(priority), std::forward<Operation>(operation));
}

// Runs `operation` as a task of its own (as `spawn` does) and awaits its value or error: a
// cancellation of the calling task does not reach it, so work that must not stop part-way (a write
// into another application's field) runs to its end, and the caller sees its own cancellation
// afterwards. The end of the program lets it finish too, within a limit
// (`finishTasksRunningToEnd`). Capture the caller's locals by reference only; the caller's frame
// outlives the task.
template <typename Operation>
Task<detail::SpawnResult<Operation>> runToEnd(Operation operation) {
    std::shared_ptr<TaskContext> context = TaskContext::makeChild(TaskContext::current());
    context->setRunsToEnd();
    const auto handle = detail::start(std::move(context), std::move(operation));
    co_return co_await handle;
}

// Owns a task: cancels it when destroyed or replaced. For objects whose destructor must cancel the
// work they started.
class ScopedTask {
public:
    ScopedTask() = default;
    ScopedTask(AnyTaskHandle handle) : handle_(std::move(handle)) {}
    ScopedTask(ScopedTask&& other) noexcept : handle_(std::exchange(other.handle_, AnyTaskHandle())) {}
    ScopedTask& operator=(ScopedTask&& other) noexcept {
        if (this != &other) {
            handle_.cancel();
            handle_ = std::exchange(other.handle_, AnyTaskHandle());
        }
        return *this;
    }
    ~ScopedTask() { handle_.cancel(); }

    const AnyTaskHandle& handle() const { return handle_; }

private:
    AnyTaskHandle handle_;
};

} // namespace tazel
