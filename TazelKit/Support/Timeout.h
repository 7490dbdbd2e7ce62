#pragma once

#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CheckedContinuation.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Async/ThreadPool.h"
#include "TazelKit/Support/TimeoutError.h"

#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>

namespace tazel {

namespace detail {

// One call of `withTimeout`: the caller's continuation, the outcome that decided the race, the
// operation's task and the deadline's timer. The first outcome wins; the continuation is resumed,
// the task cancelled and the timer dropped outside the lock.
template <typename T>
class TimeoutRace {
public:
    using Outcome =
        std::variant<std::conditional_t<std::is_void_v<T>, std::monostate, T>, std::exception_ptr>;

    // False when the race was already decided: the continuation has then been resumed with it.
    bool install(CheckedContinuation<T> continuation) {
        std::unique_lock guard(lock_);
        if (result_) {
            Outcome outcome = *result_;
            guard.unlock();
            resume(continuation, std::move(outcome));
            return false;
        }
        continuation_.emplace(std::move(continuation));
        return true;
    }

    void registerRacers(AnyTaskHandle operation, std::unique_ptr<ClockTimer> deadline) {
        std::unique_lock guard(lock_);
        if (result_) {
            guard.unlock();
            operation.cancel();
            return;
        }
        operation_ = std::move(operation);
        deadline_ = std::move(deadline);
    }

    void finish(Outcome outcome) {
        std::optional<CheckedContinuation<T>> continuation;
        AnyTaskHandle operation;
        std::unique_ptr<ClockTimer> deadline;
        {
            const std::lock_guard guard(lock_);
            if (result_) {
                return;
            }
            result_ = outcome;
            continuation.swap(continuation_);
            std::swap(operation, operation_);
            deadline.swap(deadline_);
        }
        operation.cancel();
        deadline.reset();
        if (continuation) {
            resume(*continuation, std::move(outcome));
        }
    }

    static Outcome failure(std::exception_ptr error) {
        return Outcome(std::in_place_index<1>, std::move(error));
    }

private:
    static void resume(const CheckedContinuation<T>& continuation, Outcome outcome) {
        if (outcome.index() == 1) {
            continuation.resumeThrowing(std::get<1>(std::move(outcome)));
        } else if constexpr (std::is_void_v<T>) {
            continuation.resume();
        } else {
            continuation.resume(std::get<0>(std::move(outcome)));
        }
    }

    std::mutex lock_;
    std::optional<CheckedContinuation<T>> continuation_;
    std::optional<Outcome> result_;
    AnyTaskHandle operation_;
    std::unique_ptr<ClockTimer> deadline_;
};

} // namespace detail

// Runs `operation` (a callable returning Task<T>) against a deadline of `seconds` on the
// continuous time line of `clock`, which outlives the operation. Whichever comes first decides: the
// operation's value (returned), its error (rethrown unchanged), the deadline (`TimeoutError` with `seconds`)
// or the cancellation of the calling task (`CancellationError`, at once). The loser is cancelled and whatever
// it produces later is dropped; the caller never waits for it. A deadline that is not a finite positive
// number throws `TimeoutError` with 0 seconds and never starts the operation.
//
// The operation runs as a task on the thread pool that inherits the caller's priority and
// task-local values; it may outlive the call. The deadline is a timer of `clock` set before the
// call suspends, so nothing of the call reads the clock once it has returned.
template <typename Operation>
auto withTimeout(Clock& clock, double seconds, Operation operation) -> Task<detail::SpawnResult<Operation>> {
    using T = detail::SpawnResult<Operation>;
    using Race = detail::TimeoutRace<T>;
    if (!std::isfinite(seconds) || !(seconds > 0)) {
        throw TimeoutError(0);
    }
    const auto race = std::make_shared<Race>();
    const CancellationHandler onCancel(
        [race] { race->finish(Race::failure(std::make_exception_ptr(CancellationError()))); });
    checkCancellation();

    auto start = [race, seconds, &clock, &operation](CheckedContinuation<T> continuation) {
        if (!race->install(std::move(continuation))) {
            return;
        }
        auto run = [race, operation = std::move(operation)]() -> Task<void> {
            if (isCancelled()) {
                race->finish(Race::failure(std::make_exception_ptr(CancellationError())));
                co_return;
            }
            std::exception_ptr failure;
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await operation();
                    race->finish(typename Race::Outcome(std::in_place_index<0>));
                } else {
                    T value = co_await operation();
                    race->finish(typename Race::Outcome(std::in_place_index<0>, std::move(value)));
                }
                co_return;
            } catch (...) {
                failure = std::current_exception();
            }
            race->finish(Race::failure(failure));
        };
        const Duration now = clock.now(ClockKind::continuous);
        const Duration wait = durationFromSeconds(seconds);
        std::unique_ptr<ClockTimer> deadline = clock.schedule(
            ClockKind::continuous, wait > Duration::max() - now ? Duration::max() : now + wait,
            [race, seconds] { race->finish(Race::failure(std::make_exception_ptr(TimeoutError(seconds)))); });
        const auto operationTask = spawnOn(ThreadPool::shared(), std::move(run));
        race->registerRacers(operationTask, std::move(deadline));
    };
    if constexpr (std::is_void_v<T>) {
        co_await withCheckedContinuation<void>("withTimeout(seconds:operation:)", std::move(start));
        checkCancellation();
    } else {
        T value = co_await withCheckedContinuation<T>("withTimeout(seconds:operation:)", std::move(start));
        checkCancellation();
        co_return value;
    }
}

} // namespace tazel
