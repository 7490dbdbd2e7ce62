/*
 * Runs posted jobs on worker threads that share one priority queue under `mutex_`. `post` queues a
 * job and wakes one worker; `work` takes the top job, runs it with the mutex released, then
 * signals `idle_`, on which `waitIdle` sleeps. `running_` counts jobs already taken from the
 * queue, so an empty queue alone does not mean idle.
 */
#include "TazelKit/Support/Async/ThreadPool.h"

#include <algorithm>

namespace tazel {

ThreadPool::ThreadPool(std::size_t threadCount) {
    workers_.reserve(threadCount);
    for (std::size_t i = 0; i < std::max<std::size_t>(threadCount, 1); ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

ThreadPool::~ThreadPool() {
    endWorkers();
}

void ThreadPool::endWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

const std::shared_ptr<ThreadPool>& ThreadPool::shared() {
    // Never destroyed: a worker may be running when the program exits.
    static const auto* instance = new std::shared_ptr<ThreadPool>(
        std::make_shared<ThreadPool>(std::max(4u, std::thread::hardware_concurrency())));
    return *instance;
}

void ThreadPool::post(Job job, TaskPriority priority) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push(Entry{static_cast<int>(priority), nextSequence_++, std::move(job)});
    }
    wake_.notify_one();
}

void ThreadPool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Stopping does not cut the queue short: a worker returns once the queue is empty, so
            // jobs still queued at `endWorkers` run first.
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            // `top` gives const access because changing an entry could break the heap order.
            // Moving out `job` is harmless, since the comparison reads just `priority` and
            // `sequence`.
            job = std::move(const_cast<Entry&>(jobs_.top()).job);
            jobs_.pop();
            ++running_;
        }
        job();
        job = nullptr; // what the job holds goes before the pool counts it done
        {
            const std::lock_guard lock(mutex_);
            --running_;
        }
        idle_.notify_all();
    }
}

bool ThreadPool::waitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return jobs_.empty() && running_ == 0; });
}

bool ThreadPool::stop(std::chrono::milliseconds limit) {
    if (!waitIdle(limit)) {
        return false;
    }
    endWorkers();
    return true;
}

} // namespace tazel
