/*
 * Queues jobs from any thread and runs them through a queued call into the application's event
 * loop. post appends under mutex_ and schedules a drain only if none is pending; the drain clears
 * drainScheduled_ and empties the queue through runPending. Jobs run with the mutex released, so
 * they may post again.
 */
#include "TazelKit/Support/Async/MainExecutor.h"

#include "TazelKit/Support/Async/AsyncLog.h"

#include <QCoreApplication>
#include <QThread>

namespace tazel {

const std::shared_ptr<MainExecutor>& MainExecutor::shared() {
    // Never destroyed: jobs may still be posted from other threads while the program exits.
    static const auto* instance = new std::shared_ptr<MainExecutor>(new MainExecutor());
    return *instance;
}

bool MainExecutor::isMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void MainExecutor::post(Job job, TaskPriority) {
    bool schedule = false;
    {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return; // the loop is gone: the job (and what it holds) is dropped outside the lock
        }
        jobs_.push_back(std::move(job));
        schedule = !drainScheduled_;
        // Set under the same lock as the push: three posts before the loop turns cause one drain,
        // which runs all three.
        drainScheduled_ = true;
    }
    if (schedule) {
        scheduleDrain();
    }
}

void MainExecutor::scheduleDrain() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        const std::lock_guard lock(mutex_);
        // Lets the next post try again, by which time an application may exist.
        drainScheduled_ = false;
        qCWarning(Log::concurrency) << "No application event loop: main-thread work waits in its queue";
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [this] {
            {
                const std::lock_guard lock(mutex_);
                // Cleared before the jobs run; otherwise a job posted just after runPending found
                // the queue empty would get no drain.
                drainScheduled_ = false;
            }
            runPending();
        },
        Qt::QueuedConnection);
}

std::size_t MainExecutor::runPending() {
    std::size_t count = 0;
    for (;;) {
        Job job;
        {
            const std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                return count;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        ++count;
    }
}

void MainExecutor::close() {
    // Outlives the lock, so destructors of dropped jobs may call post without deadlock.
    std::deque<Job> dropped;
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(jobs_);
    }
}

bool MainExecutor::hasPending() const {
    const std::lock_guard lock(mutex_);
    return !jobs_.empty();
}

} // namespace tazel
