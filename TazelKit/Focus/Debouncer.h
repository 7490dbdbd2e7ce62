#pragma once

#include "TazelKit/Support/Async/TaskHandle.h"

#include <functional>

namespace tazel {

class Clock;

// Runs one action on the main thread a fixed delay after the last request: every `schedule`
// cancels the pending action and starts the delay again. Used on the main thread only; the action
// never runs inside `schedule`, even with a delay of zero. Time is the uptime of the clock it is
// given (a virtual clock in tests), which outlives it.
//
// Destroying a debouncer cancels its pending action: an owner that goes away is never called back.
class Debouncer {
public:
    // `delay` in seconds; a negative or not-a-number delay counts as zero.
    Debouncer(Clock& clock, double delay);

    void schedule(std::function<void()> action);
    void cancel();

    double delay() const { return delay_; }
    // Whether an action is waiting for its delay to end.
    bool isPending() const;

private:
    Clock& clock_;
    double delay_;
    ScopedTask task_;
};

// Runs `action` on the main thread `seconds` (uptime of `clock`, which outlives the task) from
// now, unless the returned task is cancelled or destroyed first. A one-shot timer for main-thread
// objects.
ScopedTask runOnMainAfter(Clock& clock, double seconds, std::function<void()> action);

} // namespace tazel
