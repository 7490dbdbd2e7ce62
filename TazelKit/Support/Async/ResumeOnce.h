#pragma once

#include "TazelKit/Support/Async/CheckedContinuation.h"

#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>

namespace tazel {

// A continuation together with the first outcome that reaches it: several sources (a callback,
// a cancellation handler, a timer) may race to resume one coroutine, and only the first counts.
// The outcome may also come before the continuation is installed; `install` then resumes at once.
// Share it through std::shared_ptr between the sources.
template <typename T>
class ResumeOnce {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    void install(CheckedContinuation<T> continuation) {
        std::unique_lock lock(mutex_);
        if (!outcome_) {
            continuation_.emplace(std::move(continuation));
            return;
        }
        Outcome outcome = std::move(*outcome_);
        lock.unlock();
        deliver(continuation, std::move(outcome));
    }

    template <typename U = T>
    requires(!std::is_void_v<U>) bool resume(U value) {
        return decide(Outcome(std::in_place_index<0>, std::move(value)));
    }
    template <typename U = T>
    requires std::is_void_v<U>
    bool resume() { return decide(Outcome(std::in_place_index<0>)); }
    bool resumeThrowing(std::exception_ptr error) {
        return decide(Outcome(std::in_place_index<1>, std::move(error)));
    }
    template <typename E>
    requires(!std::is_same_v<std::decay_t<E>, std::exception_ptr>) bool resumeThrowing(E&& error) {
        return resumeThrowing(std::make_exception_ptr(std::forward<E>(error)));
    }

    bool isDecided() const {
        const std::lock_guard lock(mutex_);
        return decided_;
    }

private:
    using Outcome = std::variant<Stored, std::exception_ptr>;

    // True when this call decided; later outcomes are dropped.
    bool decide(Outcome outcome) {
        std::unique_lock lock(mutex_);
        if (decided_) {
            return false;
        }
        decided_ = true;
        if (!continuation_) {
            outcome_.emplace(std::move(outcome));
            return true;
        }
        CheckedContinuation<T> continuation = std::move(*continuation_);
        continuation_.reset();
        lock.unlock();
        deliver(continuation, std::move(outcome));
        return true;
    }

    static void deliver(const CheckedContinuation<T>& continuation, Outcome outcome) {
        if (outcome.index() == 1) {
            continuation.resumeThrowing(std::get<1>(std::move(outcome)));
        } else if constexpr (std::is_void_v<T>) {
            continuation.resume();
        } else {
            continuation.resume(std::get<0>(std::move(outcome)));
        }
    }

    mutable std::mutex mutex_;
    bool decided_ = false;
    std::optional<CheckedContinuation<T>> continuation_;
    std::optional<Outcome> outcome_;
};

} // namespace tazel
