#pragma once

#include "TazelKit/Support/Async/Clock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tazel {

// A clock for tests that moves only when told. `advance` moves every time line and fires the
// timers that come due, in deadline order, each with the clock standing at its deadline; the
// work they resume then waits in its executor's queue (pump the main loop to run it). A 60 s
// time-out thus takes microseconds.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(Duration uptime = std::chrono::hours(1),
                          std::chrono::system_clock::time_point wall =
                              std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)));

    Duration now(ClockKind kind) const override;
    std::chrono::system_clock::time_point wallNow() const override;
    std::unique_ptr<ClockTimer> schedule(ClockKind kind, Duration deadline,
                                         std::function<void()> fire) override;

    // Moves uptime, continuous time and wall time forward by `step`.
    void advance(Duration step);
    // The machine sleeps for `step`: continuous and wall time move, uptime does not.
    void sleepMachine(Duration step);
    // Sets the wall clock alone (the user changed the date).
    void setWallNow(std::chrono::system_clock::time_point wall);

    std::size_t pendingTimers() const;
    // How far `advance` must move to fire the earliest pending timer (zero when one is due);
    // none without timers.
    std::optional<Duration> untilNextTimer() const;

private:
    struct State;
    class Timer;
    void move(Duration uptimeStep, Duration continuousStep);

    std::shared_ptr<State> state_;
};

} // namespace tazel
