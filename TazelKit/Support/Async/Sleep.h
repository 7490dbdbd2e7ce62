#pragma once

#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Task.h"

namespace tazel {

// Suspends the current task for `duration` on a time line of `clock`. Throws `CancellationError`
// at once when the task is already cancelled or gets cancelled while it sleeps.
Task<void> sleepFor(Clock& clock, Duration duration, ClockKind kind = ClockKind::uptime);

// Suspends the current task until `now(kind)` reaches `deadline`.
Task<void> sleepUntil(Clock& clock, Duration deadline, ClockKind kind = ClockKind::uptime);

} // namespace tazel
