#pragma once

#include "TazelKit/Support/Async/Executor.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace tazel {

// A fixed set of worker threads for detached work. Jobs of higher priority run first; jobs of one
// priority run in the order they were posted.
class ThreadPool final : public Executor {
public:
    explicit ThreadPool(std::size_t threadCount);
    // Runs the jobs already queued, then joins the workers.
    ~ThreadPool() override;

    // The pool detached tasks run on, with at least four workers.
    static const std::shared_ptr<ThreadPool>& shared();

    void post(Job job, TaskPriority priority) override;

    // Blocks until no job is queued or running (jobs posted meanwhile included), at most `limit`;
    // answers whether the pool is idle.
    bool waitIdle(std::chrono::milliseconds limit);
    // Waits as `waitIdle` does, then ends and joins the workers; jobs posted later never run.
    // Answers false, and joins none, when a job still runs after `limit`.
    bool stop(std::chrono::milliseconds limit);

private:
    struct Entry {
        int priority;
        std::uint64_t sequence;
        Job job;
        bool operator<(const Entry& other) const {
            return priority != other.priority ? priority < other.priority : sequence > other.sequence;
        }
    };

    void work();
    void endWorkers();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    std::priority_queue<Entry> jobs_;
    std::uint64_t nextSequence_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace tazel
