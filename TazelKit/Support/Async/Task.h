#pragma once

#include "TazelKit/Support/Async/TaskContext.h"

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tazel {

template <typename T>
class Task;

namespace detail {

// First parameter of a coroutine that must run in a given context rather than the caller's.
struct StartIn {
    std::shared_ptr<TaskContext> context;
};

class TaskPromiseBase {
public:
    TaskPromiseBase() {
        if (TaskContext* current = TaskContext::current()) {
            context_ = current->shared_from_this();
        } else {
            context_ = TaskContext::makeChild(nullptr);
        }
        startExecutor_ = context_->executor();
    }
    template <typename... Rest>
    explicit TaskPromiseBase(StartIn& start, Rest&...)
        : context_(start.context)
        , startExecutor_(context_->executor()) {}

    // Tasks start at once, on the calling thread, with their context current until they first
    // suspend.
    struct InitialAwaiter {
        std::shared_ptr<TaskContext> context;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const noexcept {
            const std::shared_ptr<TaskContext> keep = context;
            const TaskContext::Scope scope(keep.get());
            handle.resume();
        }
        void await_resume() const noexcept {}
    };

    template <typename Promise>
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) const noexcept {
            return handle.promise().finish(handle);
        }
        void await_resume() const noexcept {}
    };

    InitialAwaiter initial_suspend() noexcept { return InitialAwaiter{context_}; }
    void unhandled_exception() noexcept { error_ = std::current_exception(); }

    const std::shared_ptr<TaskContext>& context() const { return context_; }
    bool isDone() const { return state_.load(std::memory_order_acquire) == done; }

    // Registers the awaiting coroutine; false when the task has already finished.
    bool setContinuation(std::coroutine_handle<> awaiting) {
        continuation_ = awaiting;
        if (TaskContext* current = TaskContext::current()) {
            continuationContext_ = current->shared_from_this();
            // A coroutine of the same task may have moved the task to another executor (an actor)
            // before this await: the awaiter goes on where the coroutine was started.
            continuationExecutor_ = current == context_.get() ? startExecutor_ : current->executor();
        }
        int expected = running;
        return state_.compare_exchange_strong(expected, awaited, std::memory_order_acq_rel);
    }

    // Drops one of the two references (the task object's or the running coroutine's).
    template <typename Promise>
    static void release(std::coroutine_handle<Promise> handle) {
        if (handle.promise().references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            handle.destroy();
        }
    }

    // Called once at the end: hands over to the awaiter, if any, and drops the coroutine's reference.
    template <typename Promise>
    std::coroutine_handle<> finish(std::coroutine_handle<Promise> handle) noexcept {
        // A coroutine that moved its task to another executor (an actor) hands the task back to
        // the executor it started on.
        const std::shared_ptr<Executor> finishedOn = context_->executor();
        if (finishedOn != startExecutor_) {
            context_->setExecutor(startExecutor_);
        }
        std::coroutine_handle<> next = std::noop_coroutine();
        if (state_.exchange(done, std::memory_order_acq_rel) == awaited) {
            const std::coroutine_handle<> awaiting = continuation_;
            std::shared_ptr<TaskContext> awaitingContext = std::move(continuationContext_);
            std::shared_ptr<Executor> awaitingExecutor = std::move(continuationExecutor_);
            if (!awaitingContext || (awaitingContext == context_ && finishedOn == awaitingExecutor)) {
                next = awaiting;
            } else {
                // The awaiter belongs to another task or runs on another executor: it continues
                // there, later.
                resumeLater(std::move(awaitingContext), std::move(awaitingExecutor), awaiting);
            }
        }
        release(handle);
        return next;
    }

protected:
    std::exception_ptr error_;

private:
    enum : int { running, awaited, done };
    std::shared_ptr<TaskContext> context_;
    std::shared_ptr<Executor> startExecutor_;
    std::atomic<int> state_{running};
    std::atomic<int> references_{2};
    std::coroutine_handle<> continuation_;
    std::shared_ptr<TaskContext> continuationContext_;
    std::shared_ptr<Executor> continuationExecutor_;
};

template <typename T>
class TaskPromise : public TaskPromiseBase {
public:
    using TaskPromiseBase::TaskPromiseBase;

    Task<T> get_return_object() noexcept;
    FinalAwaiter<TaskPromise> final_suspend() noexcept { return {}; }
    template <typename U>
    void return_value(U&& value) {
        value_.emplace(std::forward<U>(value));
    }
    T take() {
        if (error_) {
            std::rethrow_exception(error_);
        }
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
public:
    using TaskPromiseBase::TaskPromiseBase;

    Task<void> get_return_object() noexcept;
    FinalAwaiter<TaskPromise> final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void take() {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }
};

} // namespace detail

// An asynchronous function's result. Calling a coroutine that returns `Task<T>` starts it at once
// on the calling thread; it runs until its first suspension and then continues on its task's
// executor. `co_await` gives its value or rethrows its error. A coroutine awaited by a task runs
// inside that task: the same cancellation, priority and task-local values. Called from plain code
// (outside any task) it becomes a task of its own, on the main loop when called on the main thread.
//
// A `Task` has one awaiter. Dropping it does not stop the coroutine: it runs on to its end. Await
// each coroutine before calling the next one of the same task; to run work side by side, or with
// a handle that many can await, use `spawn`.
template <typename T = void>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using value_type = T;

    Task() = default;
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() { reset(); }

    bool isReady() const { return handle_ && handle_.promise().isDone(); }

    // Cancels the task this coroutine runs in (for a coroutine awaited by a task: that task).
    void cancel() const {
        if (handle_) {
            handle_.promise().context()->cancel();
        }
    }

    // The value or error of a finished task, for plain code (tests) that cannot await.
    T result() { return handle_.promise().take(); }

    auto operator co_await() && noexcept { return Awaiter{handle_}; }
    auto operator co_await() & noexcept { return Awaiter{handle_}; }

private:
    struct Awaiter {
        std::coroutine_handle<promise_type> handle;
        bool await_ready() const noexcept { return handle.promise().isDone(); }
        bool await_suspend(std::coroutine_handle<> awaiting) const noexcept {
            return handle.promise().setContinuation(awaiting);
        }
        T await_resume() const { return handle.promise().take(); }
    };

    void reset() {
        if (handle_) {
            detail::TaskPromiseBase::release(std::exchange(handle_, {}));
        }
    }

    std::coroutine_handle<promise_type> handle_;
};

template <typename T>
Task<T> detail::TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> detail::TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

// `co_await resumeOn(executor)`: the task continues on `executor` (an actor's, the main loop).
// When a coroutine that moved returns, its awaiter continues on its own executor again.
struct ExecutorHop {
    std::shared_ptr<Executor> target;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        TaskContext* context = TaskContext::current();
        if (context != nullptr) {
            context->setExecutor(target);
        }
        detail::resumeLater(context != nullptr ? context->shared_from_this() : nullptr, target, handle);
    }
    void await_resume() const noexcept {}
};

inline ExecutorHop resumeOn(std::shared_ptr<Executor> executor) {
    return ExecutorHop{std::move(executor)};
}
// Continues on the main loop.
ExecutorHop resumeOnMain();
// Gives the executor to other work, then continues on the same executor.
ExecutorHop yieldNow();

} // namespace tazel
