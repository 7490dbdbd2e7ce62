#include "TazelKit/Support/Async/Clock.h"

#include <cmath>
#include <limits>

namespace tazel {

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

} // namespace tazel
