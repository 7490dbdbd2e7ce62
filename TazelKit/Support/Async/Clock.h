#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tazel {

// How the program writes time:
// - A span or point of time that code computes with (timers, deadlines, time-outs handed to the
//   task layer, stored times) is a `std::chrono` type, `Duration` on a clock's time lines.
// - A constant or parameter that stands for a plain number of seconds in the program's settings
//   and rules (a 10 s time-out, a 0.3 s settle delay) may be a `double` in seconds; its name ends
//   in "Seconds" or its comment says "seconds", and it becomes a `Duration` through
//   `durationFromSeconds` where it meets a clock.
// - No other unit is ever a bare number: milliseconds and the like are `std::chrono` values, and
//   integer milliseconds appear only where a Qt call takes them.
using Duration = std::chrono::nanoseconds;

// The two time lines since boot. `uptime` stops while the machine sleeps (the system uptime that
// gestures, time-outs of the user interface and cache lifetimes use); `continuous` keeps counting
// through sleep (CLOCK_BOOTTIME; the time-out race sleeps on it).
enum class ClockKind { uptime, continuous };

// Converts seconds to a duration, saturating at the ends of the range (NaN gives zero).
Duration durationFromSeconds(double seconds);
double secondsFromDuration(Duration duration);

// A pending timer of a clock: destroying it or calling `cancel` stops it from firing. A callback
// already running on another thread is not waited for, so callbacks own what they use.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    virtual void cancel() = 0;
};

// Every reading of time and every timer of the program goes through a clock, so that tests can
// substitute a `VirtualClock` and drive time by hand. Take a `Clock&` where you need one (as a
// parameter, never as a default argument), never read the system clocks directly. The program's
// `SystemClock` belongs to its composition root, built before and destroyed after everything
// that reads or schedules on it; a test makes its own clock, virtual or real.
class Clock {
public:
    virtual ~Clock() = default;

    // Time since boot on the given time line.
    virtual Duration now(ClockKind kind) const = 0;
    virtual std::chrono::system_clock::time_point wallNow() const = 0;

    // Calls `fire` once, on any thread, when `now(kind)` reaches `deadline`; when it already has,
    // possibly inside this call.
    virtual std::unique_ptr<ClockTimer> schedule(ClockKind kind, Duration deadline,
                                                 std::function<void()> fire) = 0;

    Duration uptime() const { return now(ClockKind::uptime); }
    double uptimeSeconds() const { return secondsFromDuration(uptime()); }
    Duration continuousTime() const { return now(ClockKind::continuous); }

protected:
    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
};

} // namespace tazel
