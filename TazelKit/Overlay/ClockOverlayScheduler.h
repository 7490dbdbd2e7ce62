#pragma once

#include "TazelKit/Overlay/OverlayScheduler.h"
#include "TazelKit/Support/Async/Clock.h"

namespace tazel {

// An overlay's delayed steps on the task layer's clock: the step is due when the clock's uptime
// has moved on by the delay, and then runs on the main loop. With a `VirtualClock` the overlays
// move with the rest of the program when a test advances time.
class ClockOverlayScheduler final : public OverlayScheduler {
public:
    // `clock` outlives the scheduler and its pending steps.
    explicit ClockOverlayScheduler(Clock& clock) : clock_(clock) {}

    std::unique_ptr<Pending> after(double seconds, std::function<void()> action) override;

private:
    Clock& clock_;
};

} // namespace tazel
