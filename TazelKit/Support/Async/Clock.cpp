#include "TazelKit/Support/Async/Clock.h"

#include "TazelKit/Support/Async/SystemClock.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace tazel {

namespace {
std::atomic<Clock*> installedClock{nullptr};
}

Duration durationFromSeconds(double seconds) {
    if (std::isnan(seconds)) {
        return Duration::zero();
    }
    const double nanoseconds = seconds * 1e9;
    // The limits of a 64-bit count are not exact doubles: stay clear of them.
    constexpr double limit = 9.2e18;
    if (nanoseconds >= limit) {
        return Duration::max();
    }
    if (nanoseconds <= -limit) {
        return Duration::min();
    }
    return Duration(static_cast<Duration::rep>(nanoseconds));
}

double secondsFromDuration(Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

Clock& Clock::system() {
    // Never destroyed: its timer thread may be running when the program exits.
    static auto* instance = new SystemClock();
    return *instance;
}

Clock& Clock::current() {
    Clock* clock = installedClock.load();
    return clock != nullptr ? *clock : system();
}

Clock::Installation::Installation(Clock& clock) : previous_(installedClock.exchange(&clock)) {
}

Clock::Installation::~Installation() {
    installedClock.store(previous_);
}

} // namespace tazel
