#pragma once

#include "TazelKit/Support/Async/Clock.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace tazel {

// The machine's clocks: CLOCK_MONOTONIC for uptime, CLOCK_BOOTTIME for continuous time. Timers
// fire on one background thread that waits on a timerfd per clock, so a continuous-time timer
// also counts the time the machine slept.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;

    Duration now(ClockKind kind) const override;
    std::chrono::system_clock::time_point wallNow() const override;
    std::unique_ptr<ClockTimer> schedule(ClockKind kind, Duration deadline,
                                         std::function<void()> fire) override;

private:
    struct Shared;
    class Timer;

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace tazel
