/*
 * Waits on a clock in a spawned task and runs the action afterwards unless that task was
 * cancelled. `Debouncer` holds one such task, so replacing or clearing it calls off the earlier
 * action.
 */
#include "TazelKit/Focus/Debouncer.h"

#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Support/Async/Task.h"

#include <cmath>

namespace tazel {

ScopedTask runOnMainAfter(Clock& clock, double seconds, std::function<void()> action) {
    // NaN needs its own test, since NaN < 0 is false.
    const Duration delay = durationFromSeconds(std::isnan(seconds) || seconds < 0 ? 0.0 : seconds);
    auto body = [&clock, delay, action = std::move(action)]() -> Task<void> {
        co_await resumeOnMain();
        try {
            co_await sleepFor(clock, delay);
        } catch (const CancellationError&) {
            // Ending the wait early is no error: the check below decides.
        }
        if (!isCancelled()) {
            action();
        }
    };
    // The closure itself is passed, not a coroutine started from it, because the body still reads
    // its captures from the closure after a suspension.
    return ScopedTask(spawn(std::move(body)));
}

Debouncer::Debouncer(Clock& clock, double delay) : clock_(clock), delay_(delay) {
}

void Debouncer::schedule(std::function<void()> action) {
    task_ = runOnMainAfter(clock_, delay_, std::move(action));
}

void Debouncer::cancel() {
    task_ = ScopedTask();
}

bool Debouncer::isPending() const {
    const auto& handle = task_.handle();
    return handle.isValid() && !handle.isFinished() && !handle.isCancelled();
}

} // namespace tazel
