#include "TazelKit/Support/Async/TaskShutdown.h"

#include "TazelKit/Support/Async/AsyncLog.h"
#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/ThreadPool.h"

#include <QCoreApplication>

#include <chrono>
#include <mutex>
#include <vector>

namespace tazel {

namespace {

using namespace std::chrono_literals;

// How long one drain waits for the pool before it gives up on a blocked job.
constexpr auto poolLimit = 5s;

struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<TaskContext>> contexts;
    std::size_t pruneAt = 64;

    static Registry& shared() {
        // Never destroyed: tasks may be started while the program exits.
        static auto* instance = new Registry();
        return *instance;
    }

    std::vector<std::shared_ptr<TaskContext>> live() {
        std::vector<std::shared_ptr<TaskContext>> result;
        const std::lock_guard lock(mutex);
        std::erase_if(contexts, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : contexts) {
            if (auto context = weak.lock()) {
                result.push_back(std::move(context));
            }
        }
        return result;
    }
};

// Cancels every live task; answers whether any was still running uncancelled.
bool cancelLiveTasks() {
    bool cancelledAny = false;
    for (const std::shared_ptr<TaskContext>& context : Registry::shared().live()) {
        if (!context->isCancelled()) {
            context->cancel();
            cancelledAny = true;
        }
    }
    return cancelledAny;
}

} // namespace

void detail::registerTask(const std::shared_ptr<TaskContext>& context) {
    Registry& registry = Registry::shared();
    const std::lock_guard lock(registry.mutex);
    if (registry.contexts.size() >= registry.pruneAt) {
        std::erase_if(registry.contexts, [](const auto& weak) { return weak.expired(); });
        registry.pruneAt = std::max<std::size_t>(64, 2 * registry.contexts.size());
    }
    registry.contexts.push_back(context);
}

void drainTasks() {
    const bool onMain = MainExecutor::isMainThread();
    // Cancelled work may start more (a cancel call to a service): rounds go on until one finds
    // nothing left to cancel and nothing left to run.
    for (;;) {
        const bool cancelledAny = cancelLiveTasks();
        if (onMain) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            MainExecutor::shared()->runPending();
        }
        if (!ThreadPool::shared()->waitIdle(poolLimit)) {
            qCWarning(Log::concurrency)
                << "Thread pool still busy after cancelling every task; not waiting longer";
            return;
        }
        if (!cancelledAny && (!onMain || !MainExecutor::shared()->hasPending())) {
            return;
        }
    }
}

void shutdownTasks() {
    drainTasks();
    MainExecutor::shared()->close();
}

bool stopTasksWithoutMainLoop(std::chrono::milliseconds limit) {
    MainExecutor::shared()->close();
    cancelLiveTasks();
    return ThreadPool::shared()->stop(limit);
}

} // namespace tazel
