#include "TazelKit/Support/Async/Sleep.h"

#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/ResumeOnce.h"

namespace tazel {

Task<void> sleepFor(Clock& clock, Duration duration, ClockKind kind) {
    // A cancelled task does not read the clock at all: its owner, and with it the clock, may be
    // gone by the time a queued task runs.
    checkCancellation();
    const Duration now = clock.now(kind);
    const Duration deadline = duration > Duration::max() - now ? Duration::max() : now + duration;
    co_await sleepUntil(clock, deadline, kind);
}

Task<void> sleepUntil(Clock& clock, Duration deadline, ClockKind kind) {
    checkCancellation();
    const auto wake = std::make_shared<ResumeOnce<void>>();
    const CancellationHandler onCancel([wake] { wake->resumeThrowing(CancellationError()); });
    const std::unique_ptr<ClockTimer> timer = clock.schedule(kind, deadline, [wake] { wake->resume(); });
    co_await withCheckedContinuation<void>(
        "sleep", [&](CheckedContinuation<void> continuation) { wake->install(std::move(continuation)); });
}

} // namespace tazel
