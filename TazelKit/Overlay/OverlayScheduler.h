#pragma once

#include <functional>
#include <memory>

namespace tazel {

class Clock;

// Runs an overlay's delayed steps (a delayed working indicator, an automatic hide) on the main
// thread. The handle of a pending step cancels it when cancelled or destroyed, so an owner that goes
// away takes its pending steps with it.
class OverlayScheduler {
public:
    class Pending {
    public:
        virtual ~Pending() = default;
        virtual void cancel() = 0;
    };

    virtual ~OverlayScheduler() = default;

    // Runs `action` once after `seconds` unless cancelled first. Zero or less means on the next
    // turn of the main loop; a non-finite or huge delay never fires.
    virtual std::unique_ptr<Pending> after(double seconds, std::function<void()> action) = 0;

    // A new scheduler that steps on `clock` (which outlives it), run on the main loop.
    static std::shared_ptr<OverlayScheduler> system(Clock& clock);
};

} // namespace tazel
