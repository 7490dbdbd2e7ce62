#pragma once

#include "TazelKit/Support/Async/TaskContext.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

namespace tazel {

namespace detail {

// What the suspended coroutine and every copy of its continuation share.
class ContinuationCore {
public:
    explicit ContinuationCore(std::string label) : label_(std::move(label)) {}

    // Called by the awaiter: records where to resume, and whether the body already resumed.
    void prepare(std::coroutine_handle<> handle);
    // After the body ran: true when the coroutine stays suspended.
    bool suspend();
    // Takes the outcome once; a second call is a labelled fault in the log and has no effect.
    template <typename Store>
    void resume(Store store) {
        std::unique_lock lock(mutex_);
        if (resumed_) {
            lock.unlock();
            reportResumedTwice();
            return;
        }
        store();
        resumed_ = true;
        const bool post = suspended_;
        lock.unlock();
        if (post) {
            resumeLater(context_, executor_, handle_);
        }
    }
    void markResumed();
    void reportIfNeverResumed();

    std::exception_ptr error;

private:
    void reportResumedTwice() const;

    const std::string label_;
    std::mutex mutex_;
    bool resumed_ = false;
    bool suspended_ = false;
    std::coroutine_handle<> handle_;
    std::shared_ptr<TaskContext> context_;
    std::shared_ptr<Executor> executor_;
};

template <typename T>
struct ContinuationState : ContinuationCore {
    using ContinuationCore::ContinuationCore;
    std::optional<T> value;
};

template <>
struct ContinuationState<void> : ContinuationCore {
    using ContinuationCore::ContinuationCore;
};

// Held by every copy of a continuation; when the last copy goes without a resume, that is logged.
template <typename T>
struct ContinuationToken {
    explicit ContinuationToken(std::shared_ptr<ContinuationState<T>> state) : state(std::move(state)) {}
    ~ContinuationToken() { state->reportIfNeverResumed(); }
    ContinuationToken(const ContinuationToken&) = delete;
    ContinuationToken& operator=(const ContinuationToken&) = delete;
    std::shared_ptr<ContinuationState<T>> state;
};

} // namespace detail

// The way back into a coroutine suspended by `withCheckedContinuation`: resume it exactly once,
// from any thread, with a value or an error. Copyable; all copies are the same continuation.
// Resuming twice, or dropping every copy without resuming, is reported in the log with the label
// and never crashes (a continuation that is never resumed leaves its task suspended for good).
// The coroutine continues later on its own executor, never inside `resume`.
template <typename T>
class CheckedContinuation {
public:
    explicit CheckedContinuation(std::shared_ptr<detail::ContinuationToken<T>> token)
        : token_(std::move(token)) {}

    template <typename U = T>
    requires(!std::is_void_v<U>) void resume(U value) const {
        auto& state = *token_->state;
        state.resume([&] { state.value.emplace(std::move(value)); });
    }
    template <typename U = T>
    requires std::is_void_v<U>
    void resume() const {
        token_->state->resume([] {});
    }
    void resumeThrowing(std::exception_ptr error) const {
        auto& state = *token_->state;
        state.resume([&] { state.error = std::move(error); });
    }
    template <typename E>
    requires(!std::is_same_v<std::decay_t<E>, std::exception_ptr>) void resumeThrowing(E&& error) const {
        resumeThrowing(std::make_exception_ptr(std::forward<E>(error)));
    }

private:
    std::shared_ptr<detail::ContinuationToken<T>> token_;
};

namespace detail {

template <typename T, typename Body>
class ContinuationAwaiter {
public:
    ContinuationAwaiter(std::string label, Body body)
        : state_(std::make_shared<ContinuationState<T>>(std::move(label)))
        , body_(std::move(body)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        state_->prepare(handle);
        // The coroutine may continue on another thread as soon as the body resumes it: nothing
        // of this awaiter is used after the body except through locals.
        const std::shared_ptr<ContinuationState<T>> state = state_;
        Body body = std::move(body_);
        try {
            body(CheckedContinuation<T>(std::make_shared<ContinuationToken<T>>(state)));
        } catch (...) {
            state->markResumed();
            throw;
        }
        return state->suspend();
    }
    T await_resume() {
        if (state_->error) {
            std::rethrow_exception(state_->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*state_->value);
        }
    }

private:
    std::shared_ptr<ContinuationState<T>> state_;
    Body body_;
};

} // namespace detail

// Suspends the current coroutine and calls `body` with a continuation that resumes it; the
// await gives the value passed to `resume` or throws the error passed to `resumeThrowing`.
// `label` names the call site in fault reports. Bridges callback APIs:
//
//     int n = co_await withCheckedContinuation<int>("count", [&](CheckedContinuation<int> c) {
//         service.count([c](int value) { c.resume(value); });
//     });
template <typename T, typename Body>
auto withCheckedContinuation(std::string label, Body body) {
    return detail::ContinuationAwaiter<T, Body>(std::move(label), std::move(body));
}

} // namespace tazel
