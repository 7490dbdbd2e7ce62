#include "TazelKit/Support/WorkerThread.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <future>

using namespace tazel;

namespace {

// Runs `work` on the worker's thread and waits for it.
template <class Work>
auto onWorker(const WorkerThread& worker, Work work) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    QMetaObject::invokeMethod(worker.context(), [&task] { task(); });
    return result.get();
}

TEST(WorkerThreadTest, QueuedWorkRunsOnTheWorkersOwnThread) {
    const WorkerThread worker(QStringLiteral("Test worker"));
    const QThread* thread = onWorker(worker, [] { return QThread::currentThread(); });
    EXPECT_NE(thread, QThread::currentThread());
    EXPECT_EQ(thread->objectName(), QStringLiteral("Test worker"));
    EXPECT_EQ(worker.context()->thread(), thread);
}

// The worker's loop can end before it takes what was queued last: its context must go all the
// same, on its own thread, however the two meet. Many rounds, since the meeting is the threads'.
TEST(WorkerThreadTest, TheContextIsDestroyedOnItsOwnThreadWhenTheWorkerGoes) {
    constexpr int rounds = 200;
    int destroyed = 0;
    int destroyedOnItsThread = 0;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<bool> gone = false;
        std::atomic<bool> onItsThread = false;
        {
            const WorkerThread worker(QStringLiteral("Test worker"));
            QThread* const thread = onWorker(worker, [] { return QThread::currentThread(); });
            QObject::connect(worker.context(), &QObject::destroyed, [&, thread] {
                onItsThread = QThread::currentThread() == thread;
                gone = true;
            });
            // Work still queued as the worker goes, in every round.
            QMetaObject::invokeMethod(worker.context(), [] {});
        }
        destroyed += gone ? 1 : 0;
        destroyedOnItsThread += onItsThread ? 1 : 0;
    }
    EXPECT_EQ(destroyed, rounds);
    EXPECT_EQ(destroyedOnItsThread, rounds);
}

} // namespace
