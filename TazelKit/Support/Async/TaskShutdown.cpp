#include "TazelKit/Support/Async/TaskShutdown.h"

#include "TazelKit/Support/Async/AsyncLog.h"
#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Async/ThreadPool.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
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
    std::vector<std::weak_ptr<detail::SpawnStateBase>> tasks;
    std::size_t pruneAt = 64;

    static Registry& shared() {
        // Never destroyed: tasks may be started while the program exits.
        static auto* instance = new Registry();
        return *instance;
    }

    std::vector<std::shared_ptr<detail::SpawnStateBase>> live() {
        std::vector<std::shared_ptr<detail::SpawnStateBase>> result;
        const std::lock_guard lock(mutex);
        std::erase_if(tasks, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : tasks) {
            if (auto task = weak.lock()) {
                result.push_back(std::move(task));
            }
        }
        return result;
    }
};

// A task that runs to its end and has not ended yet.
bool isRunningToEnd(const detail::SpawnStateBase& task) {
    return task.context()->runsToEnd() && !task.isFinished();
}

// Which live tasks a round of cancelling leaves alone.
enum class Sparing { none, runningToEnd };

// Cancels the live tasks but those spared; answers whether any was still running uncancelled.
bool cancelLiveTasks(Sparing sparing) {
    bool cancelledAny = false;
    for (const std::shared_ptr<detail::SpawnStateBase>& task : Registry::shared().live()) {
        if (sparing == Sparing::runningToEnd && isRunningToEnd(*task)) {
            continue;
        }
        TaskContext& context = *task->context();
        if (!context.isCancelled()) {
            context.cancel();
            cancelledAny = true;
        }
    }
    return cancelledAny;
}

bool anyRunningToEnd() {
    const std::vector<std::shared_ptr<detail::SpawnStateBase>> live = Registry::shared().live();
    return std::any_of(live.begin(), live.end(), [](const auto& task) { return isRunningToEnd(*task); });
}

} // namespace

void detail::registerTask(const std::shared_ptr<SpawnStateBase>& task) {
    Registry& registry = Registry::shared();
    const std::lock_guard lock(registry.mutex);
    if (registry.tasks.size() >= registry.pruneAt) {
        std::erase_if(registry.tasks, [](const auto& weak) { return weak.expired(); });
        registry.pruneAt = std::max<std::size_t>(64, 2 * registry.tasks.size());
    }
    registry.tasks.push_back(task);
}

bool finishTasksRunningToEnd(std::chrono::milliseconds limit) {
    // The limit is the firing of a timer, which also wakes the wait below should nothing else come.
    bool limitReached = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&limitReached] { limitReached = true; });
    timer.start(limit);
    for (;;) {
        // Nothing new is to start meanwhile; what a cancelled task still starts goes in the next round.
        cancelLiveTasks(Sparing::runningToEnd);
        if (!anyRunningToEnd()) {
            return true;
        }
        if (limitReached) {
            qCWarning(Log::concurrency)
                << "A write still ran" << limit.count() << "ms into the end of the program; it is cancelled";
            return false;
        }
        // A step of such a task, or the answer it waits for, comes as an event of the main loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void drainTasks() {
    const bool onMain = MainExecutor::isMainThread();
    // Cancelled work may start more (a cancel call to a service): rounds go on until one finds
    // nothing left to cancel and nothing left to run.
    for (;;) {
        const bool cancelledAny = cancelLiveTasks(Sparing::none);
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
    cancelLiveTasks(Sparing::none);
    return ThreadPool::shared()->stop(limit);
}

} // namespace tazel
