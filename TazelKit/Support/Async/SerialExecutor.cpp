/*
 * Turns a base executor into a serial queue. The post that finds the queue idle sends one drain to
 * the base, and that drain runs jobs until none is left.
 */
#include "TazelKit/Support/Async/SerialExecutor.h"

#include "TazelKit/Support/Async/ThreadPool.h"

namespace tazel {

std::shared_ptr<SerialExecutor> SerialExecutor::make(std::shared_ptr<Executor> base) {
    if (!base) {
        base = ThreadPool::shared();
    }
    return std::shared_ptr<SerialExecutor>(new SerialExecutor(std::move(base)));
}

SerialExecutor::SerialExecutor(std::shared_ptr<Executor> base) : base_(std::move(base)) {
}

void SerialExecutor::post(Job job, TaskPriority priority) {
    bool start = false;
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        start = !running_;
        running_ = true;
    }
    if (start) {
        // The captured pointer keeps this executor alive until the drain ends. Jobs added
        // meanwhile run at this first job's priority.
        base_->post([self = shared_from_this()] { self->drain(); }, priority);
    }
}

void SerialExecutor::drain() {
    for (;;) {
        Job job;
        {
            const std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                // Cleared under the lock that saw the queue empty, so a concurrent post is either
                // run here or starts a new drain.
                running_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

} // namespace tazel
