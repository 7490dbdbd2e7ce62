/*
 * Fills the shared pool by posting one job per worker, each of which counts itself in and then
 * sleeps on a common gate. The constructor returns once the count reaches the number of workers,
 * and release() opens the gate for good.
 */
#include "tests/Common/ThreadPoolBlocker.h"

#include "TazelKit/Support/Async/ThreadPool.h"
#include "tests/Common/AsyncTesting.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tazel::test {

struct ThreadPoolBlocker::Gate {
    std::mutex mutex;
    std::condition_variable opened;
    std::size_t waiting = 0;
    bool open = false;
};

ThreadPoolBlocker::ThreadPoolBlocker() : gate_(std::make_shared<Gate>()) {
    // As many workers as the shared pool has.
    const std::size_t workers = std::max(4u, std::thread::hardware_concurrency());
    for (std::size_t i = 0; i < workers; ++i) {
        // The job holds its own share of the gate, so it can still wake and unlock it after the
        // blocker is destroyed.
        ThreadPool::shared()->post(
            [gate = gate_] {
                std::unique_lock lock(gate->mutex);
                ++gate->waiting;
                gate->opened.wait(lock, [&] { return gate->open; });
            },
            TaskPriority::userInitiated);
    }
    const bool occupied = waitUntil([this, workers] {
        const std::lock_guard lock(gate_->mutex);
        return gate_->waiting == workers;
    });
    if (!occupied) {
        // A constructor that throws gets no destructor call, so the jobs already parked are let go
        // here.
        release();
        throw std::runtime_error("the thread pool's workers could not all be occupied");
    }
}

ThreadPoolBlocker::~ThreadPoolBlocker() {
    release();
}

void ThreadPoolBlocker::release() {
    {
        const std::lock_guard lock(gate_->mutex);
        // The flag stays true, so a job that starts late finds it set and does not sleep.
        gate_->open = true;
    }
    gate_->opened.notify_all();
}

} // namespace tazel::test
