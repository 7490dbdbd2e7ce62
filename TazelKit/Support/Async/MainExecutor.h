#pragma once

#include "TazelKit/Support/Async/Executor.h"

#include <deque>
#include <memory>
#include <mutex>

namespace tazel {

// The main actor: runs jobs on the Qt main thread, in the order they were posted, from the main
// event loop. Tests run the queued jobs directly with `runPending()` instead of spinning a loop.
class MainExecutor final : public Executor {
public:
    static const std::shared_ptr<MainExecutor>& shared();

    // Whether the calling thread is the Qt main thread (false before the application exists).
    static bool isMainThread();

    void post(Job job, TaskPriority priority) override;

    // Runs every queued job, including those queued by the jobs it runs, on the calling (main)
    // thread. Returns how many ran.
    std::size_t runPending();

    bool hasPending() const;

    // The loop is going away for good: queued jobs are dropped and later posts do nothing.
    void close();

private:
    MainExecutor() = default;
    void scheduleDrain();

    mutable std::mutex mutex_;
    std::deque<Job> jobs_;
    bool drainScheduled_ = false;
    bool closed_ = false;
};

} // namespace tazel
