/*
 * Runs a worker thread that shares a mutex-guarded state with the main thread. The worker stamps
 * the time and queues a ping to the main loop; the ping, once run there, clears the stamp. A stamp
 * that stays too long means a stall. Arming and disarming reset the stamp and wake the worker,
 * which otherwise sleeps on the condition variable.
 */
#include "Platform/Linux/MainLoopWatchdog.h"

#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace tazel {

using Clock = std::chrono::steady_clock;

struct MainLoopWatchdog::State {
    std::mutex mutex;
    std::condition_variable_any wake;
    bool armed = false;
    // When the ping the main loop has not taken yet was posted.
    std::optional<Clock::time_point> pingPostedAt;
    bool stallReported = false;
};

// The thread member is declared last, so the state and the ping target exist before watch() starts
// using them.
MainLoopWatchdog::MainLoopWatchdog(std::chrono::milliseconds limit, std::function<void()> onStall)
    : limit_(limit)
    , onStall_(std::move(onStall))
    , state_(std::make_shared<State>())
    , mainThread_(std::make_unique<QObject>())
    , thread_([this](const std::stop_token& stop) { watch(stop); }) {
}

MainLoopWatchdog::~MainLoopWatchdog() {
    // The waits in watch() take the stop token, so this request ends them at once and the join
    // does not sit out a sleep.
    thread_.request_stop();
    thread_.join();
}

void MainLoopWatchdog::setArmed(bool armed) {
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->armed == armed) {
            return;
        }
        state_->armed = armed;
        state_->pingPostedAt.reset();
        state_->stallReported = false;
    }
    state_->wake.notify_all();
}

void MainLoopWatchdog::watch(const std::stop_token& stop) {
    State& state = *state_;
    std::unique_lock lock(state.mutex);
    while (!stop.stop_requested()) {
        if (!state.armed) {
            state.wake.wait(lock, stop, [&] { return state.armed; });
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (!state.pingPostedAt) {
            state.pingPostedAt = now;
            // Posted, never run here: the main loop answers when it comes round to it.
            QMetaObject::invokeMethod(
                mainThread_.get(),
                [weak = std::weak_ptr<State>(state_)] {
                    if (const auto shared = weak.lock()) {
                        const std::lock_guard guard(shared->mutex);
                        shared->pingPostedAt.reset();
                        shared->stallReported = false;
                    }
                },
                Qt::QueuedConnection);
        } else if (!state.stallReported && now - *state.pingPostedAt >= limit_) {
            state.stallReported = true;
            // The callback runs unlocked, so it may call setArmed() and a late ping may take the
            // mutex. Both can change the state, hence the fresh look at it afterwards.
            lock.unlock();
            onStall_();
            lock.lock();
            continue;
        }
        // With a limit of 2000 ms the stamp is checked about every 500 ms, so a stall is reported
        // some 2000 to 2500 ms after its ping was posted.
        state.wake.wait_for(lock, stop, limit_ / 4, [&] { return !state.armed; });
    }
}

} // namespace tazel
