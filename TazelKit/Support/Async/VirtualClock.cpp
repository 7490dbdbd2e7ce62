/*
 * Keeps simulated time and runs timer callbacks on the thread that moves it. `schedule` files a
 * callback under its deadline, and `advance` and `sleepMachine` both go through `move`, which
 * steps the clock from deadline to deadline. The state is shared with the timer handles through
 * weak pointers, so a handle may outlive the clock. Callbacks run with the mutex released, because
 * they may call the clock again.
 */
#include "TazelKit/Support/Async/VirtualClock.h"

#include <array>
#include <optional>
#include <utility>

namespace tazel {

struct VirtualClock::State {
    mutable std::mutex mutex;
    std::array<Duration, 2> now{};
    std::chrono::system_clock::time_point wall;
    std::uint64_t nextId = 1;
    // One map for each clock kind, index 0 for uptime and 1 for continuous time. The id in the key
    // keeps timers with equal deadlines apart and fires them in the order they were scheduled.
    std::array<std::map<std::pair<Duration, std::uint64_t>, std::function<void()>>, 2> pending;
};

class VirtualClock::Timer final : public ClockTimer {
public:
    Timer(std::weak_ptr<State> state, std::size_t kind, std::pair<Duration, std::uint64_t> key)
        : state_(std::move(state))
        , kind_(kind)
        , key_(key) {}
    ~Timer() override { cancel(); }

    void cancel() override {
        if (const auto state = state_.lock()) {
            const std::lock_guard lock(state->mutex);
            // A timer that has fired is already out of the map, so cancelling it, or cancelling
            // twice, erases nothing. Ids are not reused, so no other timer can be hit.
            state->pending[kind_].erase(key_);
        }
    }

private:
    std::weak_ptr<State> state_;
    std::size_t kind_;
    std::pair<Duration, std::uint64_t> key_;
};

VirtualClock::VirtualClock(Duration uptime, std::chrono::system_clock::time_point wall)
    : state_(std::make_shared<State>()) {
    state_->now = {uptime, uptime};
    state_->wall = wall;
}

Duration VirtualClock::now(ClockKind kind) const {
    const std::lock_guard lock(state_->mutex);
    return state_->now[static_cast<std::size_t>(kind)];
}

std::chrono::system_clock::time_point VirtualClock::wallNow() const {
    const std::lock_guard lock(state_->mutex);
    return state_->wall;
}

std::unique_ptr<ClockTimer> VirtualClock::schedule(ClockKind kind, Duration deadline,
                                                   std::function<void()> fire) {
    const auto index = static_cast<std::size_t>(kind);
    std::unique_lock lock(state_->mutex);
    // A deadline already reached fires inside this call, before the caller holds a handle. The
    // handle returned has no state behind it, so its `cancel` does nothing.
    if (deadline <= state_->now[index]) {
        lock.unlock();
        fire();
        return std::make_unique<Timer>(std::weak_ptr<State>(), index, std::pair<Duration, std::uint64_t>());
    }
    const std::pair<Duration, std::uint64_t> key{deadline, state_->nextId++};
    state_->pending[index].emplace(key, std::move(fire));
    return std::make_unique<Timer>(state_, index, key);
}

void VirtualClock::advance(Duration step) {
    move(step, step);
}

void VirtualClock::sleepMachine(Duration step) {
    move(Duration::zero(), step);
}

void VirtualClock::setWallNow(std::chrono::system_clock::time_point wall) {
    const std::lock_guard lock(state_->mutex);
    state_->wall = wall;
}

std::size_t VirtualClock::pendingTimers() const {
    const std::lock_guard lock(state_->mutex);
    return state_->pending[0].size() + state_->pending[1].size();
}

std::optional<Duration> VirtualClock::untilNextTimer() const {
    const std::lock_guard lock(state_->mutex);
    std::optional<Duration> next;
    for (std::size_t kind = 0; kind < 2; ++kind) {
        const auto& timers = state_->pending[kind];
        if (!timers.empty()) {
            // `advance` moves both kinds equally, so the smaller wait is the answer: an uptime
            // timer 5 s away and a continuous one 3 s away give 3 s.
            const Duration wait = std::max(Duration::zero(), timers.begin()->first.first - state_->now[kind]);
            next = next ? std::min(*next, wait) : wait;
        }
    }
    return next;
}

void VirtualClock::move(Duration uptimeStep, Duration continuousStep) {
    std::unique_lock lock(state_->mutex);
    const std::array<Duration, 2> steps{uptimeStep, continuousStep};
    const std::array<Duration, 2> bases = state_->now;
    const auto wallBase = state_->wall;
    // Places each time line `elapsed` into the step, capped at its own share. In
    // `sleepMachine(10s)`, an elapsed of 4 s moves continuous and wall time by 4 s and uptime by
    // nothing. The `max` keeps time from running backwards when a callback has itself moved the
    // clock further.
    const auto standAt = [&](Duration elapsed) {
        for (std::size_t kind = 0; kind < 2; ++kind) {
            state_->now[kind] = std::max(state_->now[kind], bases[kind] + std::min(elapsed, steps[kind]));
        }
        state_->wall =
            std::max(state_->wall, wallBase + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                  std::min(elapsed, continuousStep)));
    };
    // Due timers fire one at a time, the earliest (by how far into the step it falls) first, so
    // that a timer scheduled by a callback also fires when it comes due within the step.
    for (;;) {
        std::optional<std::size_t> nextKind;
        Duration nextElapsed = Duration::max();
        for (std::size_t kind = 0; kind < 2; ++kind) {
            const auto& timers = state_->pending[kind];
            // The maps are sorted by deadline, so when the first timer lies beyond the step, the
            // rest of that kind do too.
            if (timers.empty() || timers.begin()->first.first > bases[kind] + steps[kind]) {
                continue;
            }
            const Duration elapsed = timers.begin()->first.first - bases[kind];
            // Deadlines of the two kinds have different bases, so they are compared by distance
            // into the step. On a tie the strict comparison keeps uptime first.
            if (elapsed < nextElapsed) {
                nextElapsed = elapsed;
                nextKind = kind;
            }
        }
        if (!nextKind) {
            break;
        }
        auto& timers = state_->pending[*nextKind];
        // Taken out of the map before the mutex is released, so the callback cannot fire twice or
        // be erased while it runs. With timers at 3 s and 7 s, `advance(10s)` fires them at those
        // times and then stands at 10 s.
        std::function<void()> fire = std::move(timers.begin()->second);
        timers.erase(timers.begin());
        standAt(std::max(nextElapsed, Duration::zero()));
        lock.unlock();
        fire();
        lock.lock();
    }
    standAt(std::max(uptimeStep, continuousStep));
}

} // namespace tazel
