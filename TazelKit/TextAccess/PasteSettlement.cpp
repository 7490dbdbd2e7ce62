/*
 * Polls a condition, with pauses that double up to a limit, until it holds or the time is used up;
 * a plain test is wrapped in a task and takes the same path.
 */
#include "TazelKit/TextAccess/PasteSettlement.h"

#include "TazelKit/Support/Async/Async.h"

#include <algorithm>

namespace tazel::PasteSettlement {

namespace {
constexpr double firstDelay = 0.005;
constexpr double longestDelay = 0.04;
} // namespace

Task<void> wait(Clock& clock, double timeout, std::function<Task<bool>()> consumed) {
    const double start = clock.uptimeSeconds();
    checkCancellation();
    double delay = firstDelay;
    while (true) {
        const bool landed = co_await consumed();
        if (landed) {
            co_return;
        }
        // Counted from the start, so time spent inside `consumed` uses up the timeout too. With
        // 0.15 s and instant answers the sleeps are 5, 10, 20, 40, 40 and 35 ms.
        const double remaining = start + timeout - clock.uptimeSeconds();
        const Duration pause = durationFromSeconds(std::min(delay, remaining));
        if (pause <= Duration::zero()) {
            co_return; // no time left that the clock can count
        }
        co_await sleepFor(clock, pause);
        checkCancellation();
        delay = std::min(2 * delay, longestDelay);
    }
}

Task<void> wait(Clock& clock, double timeout, std::function<bool()> consumed) {
    std::function<Task<bool>()> asked = [consumed = std::move(consumed)]() -> Task<bool> {
        co_return consumed();
    };
    return wait(clock, timeout, std::move(asked));
}

} // namespace tazel::PasteSettlement
