/*
 * Runs a delayed step in two hops: the clock's timer fires at the deadline and posts a task to the
 * main executor, which runs the step unless it was cancelled first. The handle, the timer callback
 * and the posted task share one state object, so the handle can be destroyed while the other two
 * are still pending. Destroying it cancels the step.
 */
#include "TazelKit/Overlay/ClockOverlayScheduler.h"

#include "TazelKit/Support/Async/MainExecutor.h"

#include <atomic>
#include <cmath>
#include <utility>

namespace tazel {

namespace {

// Delays beyond this count as "never": the deadline would leave the clock's range.
constexpr double longestDelay = 100.0 * 365 * 24 * 3600;

class ClockPending final : public OverlayScheduler::Pending {
public:
    struct State {
        std::atomic<bool> cancelled{false};
        std::function<void()> action; // touched on the main thread only
    };

    ClockPending(Clock& clock, double seconds, std::function<void()> action)
        : state_(std::make_shared<State>()) {
        // Such a delay leaves a handle with no timer that never fires. NaN must be caught here, as
        // std::max(0.0, NaN) yields 0 and would make the step due at once.
        if (!std::isfinite(seconds) || seconds > longestDelay) {
            state_->cancelled = true;
            return;
        }
        state_->action = std::move(action);
        const Duration deadline = clock.uptime() + durationFromSeconds(std::max(0.0, seconds));
        timer_ = clock.schedule(ClockKind::uptime, deadline, [state = state_] {
            MainExecutor::shared()->post(
                [state] {
                    // A cancel can still arrive between the timer firing and this task running.
                    // The exchange also marks the step as spent.
                    if (state->cancelled.exchange(true)) {
                        return;
                    }
                    // The step may cancel or destroy its own handle: run a copy of it.
                    const std::function<void()> action = std::exchange(state->action, nullptr);
                    action();
                },
                TaskPriority::userInitiated);
        });
    }
    ~ClockPending() override { cancel(); }

    void cancel() override {
        state_->cancelled = true;
        // Frees what the step captured now, even if a posted task still holds the state.
        state_->action = nullptr;
        if (timer_) {
            timer_->cancel();
        }
    }

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<ClockTimer> timer_;
};

} // namespace

std::unique_ptr<OverlayScheduler::Pending> ClockOverlayScheduler::after(double seconds,
                                                                        std::function<void()> action) {
    return std::make_unique<ClockPending>(clock_, seconds, std::move(action));
}

} // namespace tazel
