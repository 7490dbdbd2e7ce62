/*
 * Builds a repeating timer from single clock timers: each firing posts to the main executor, which
 * schedules the next deadline and then ticks. Callbacks hold just a weak reference to the shared
 * state, so a pending one does not keep it alive. The clock is held by reference and must outlive
 * the timer.
 */
#include "TazelKit/Zub/MainRepeatingTimer.h"

#include "TazelKit/Support/Async/MainExecutor.h"

#include <utility>

namespace tazel {

struct MainRepeatingTimer::State : std::enable_shared_from_this<State> {
    Clock& clock;
    Duration interval;
    std::function<void()> tick; // touched on the main thread only
    std::unique_ptr<ClockTimer> pending;
    Duration deadline{};
    bool stopped = false;

    State(Clock& clock, Duration interval, std::function<void()> tick)
        : clock(clock)
        , interval(interval)
        , tick(std::move(tick)) {}

    void scheduleNext() {
        // Steps from the last deadline, not from now, so late ticks add no drift: from 10 with
        // interval 2 the deadlines are 12, 14, 16 even if the first tick runs at 13.
        deadline += interval;
        pending = clock.schedule(ClockKind::uptime, deadline, [weak = weak_from_this()] {
            MainExecutor::shared()->post(
                [weak] {
                    const auto state = weak.lock();
                    if (!state || state->stopped) {
                        return;
                    }
                    // Comes before the tick, so that a tick destroying the timer also cancels this
                    // new schedule.
                    state->scheduleNext();
                    // The tick may destroy the timer: run a copy.
                    const std::function<void()> tick = state->tick;
                    tick();
                },
                TaskPriority::userInitiated);
        });
    }
};

MainRepeatingTimer::MainRepeatingTimer(Clock& clock, Duration interval, std::function<void()> tick)
    : state_(std::make_shared<State>(clock, interval, std::move(tick))) {
    state_->deadline = clock.uptime();
    // Called here and not in State's constructor because weak_from_this needs the shared pointer
    // to exist first.
    state_->scheduleNext();
}

MainRepeatingTimer::~MainRepeatingTimer() {
    state_->stopped = true;
    if (state_->pending) {
        state_->pending->cancel();
    }
}

} // namespace tazel
