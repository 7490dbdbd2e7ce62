#pragma once

#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CheckedContinuation.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Async/ThreadPool.h"
#include "TazelKit/Support/TimeoutError.h"

#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace tazel {

namespace detail {

// One call of `withTimeout`: the caller's continuation, the outcome that decided the race and the
// two tasks racing. The first outcome wins; the continuation is resumed and the tasks cancelled
// outside the lock.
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

    void registerTasks(AnyTaskHandle operation, AnyTaskHandle sleep) {
        std::unique_lock guard(lock_);
        if (result_) {
            guard.unlock();
            operation.cancel();
            sleep.cancel();
            return;
        }
        tasks_ = {std::move(operation), std::move(sleep)};
    }

    void finish(Outcome outcome) {
        std::optional<CheckedContinuation<T>> continuation;
        std::vector<AnyTaskHandle> tasks;
        {
            const std::lock_guard guard(lock_);
            if (result_) {
                return;
            }
            result_ = outcome;
            continuation.swap(continuation_);
            tasks.swap(tasks_);
        }
        for (const AnyTaskHandle& task : tasks) {
            task.cancel();
        }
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
    std::vector<AnyTaskHandle> tasks_;
};

} // namespace detail

// Runs `operation` (a callable returning Task<T>) against a deadline of `seconds` on the
// continuous time line of `clock`, which outlives the operation. Whichever comes first decides: the
// operation's value (returned), its error (rethrown unchanged), the deadline (`TimeoutError` with `seconds`)
// or the cancellation of the calling task (`CancellationError`, at once). The loser is cancelled and whatever
// it produces later is dropped; the caller never waits for it. A deadline that is not a finite positive
// number throws `TimeoutError` with 0 seconds and never starts the operation.
//
// The operation and the deadline run as tasks on the thread pool that inherit the caller's
// priority and task-local values; the operation may outlive the call.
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
        auto deadline = [race, seconds, clock = &clock]() -> Task<void> {
            try {
                co_await sleepFor(*clock, durationFromSeconds(seconds), ClockKind::continuous);
            } catch (const CancellationError&) {
                co_return;
            }
            race->finish(Race::failure(std::make_exception_ptr(TimeoutError(seconds))));
        };
        const auto operationTask = spawnOn(ThreadPool::shared(), std::move(run));
        const auto sleepTask = spawnOn(ThreadPool::shared(), std::move(deadline));
        race->registerTasks(operationTask, sleepTask);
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
