#pragma once

#include "TazelKit/Support/Async/Executor.h"

#include <deque>
#include <memory>
#include <mutex>

namespace tazel {

// Runs its jobs one at a time, in the order they were posted, on a base executor (by default the
// shared thread pool). An actor's isolation: two of its jobs never run at once.
class SerialExecutor final : public Executor, public std::enable_shared_from_this<SerialExecutor> {
public:
    static std::shared_ptr<SerialExecutor> make(std::shared_ptr<Executor> base = {});

    void post(Job job, TaskPriority priority) override;

private:
    explicit SerialExecutor(std::shared_ptr<Executor> base);
    void drain();

    std::shared_ptr<Executor> base_;
    std::mutex mutex_;
    std::deque<Job> jobs_;
    bool running_ = false;
};

} // namespace tazel
