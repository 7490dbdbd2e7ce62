/*
 * Checks the order in which the two basic executors run posted work. The main executor keeps the
 * order of posting and shares the main loop with Qt's timers, while the thread pool picks the more
 * urgent job first. Work posted from a pool thread to the main executor has to end up on the main
 * thread.
 */
#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/ThreadPool.h"
#include "tests/Common/AsyncTesting.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <string>
#include <vector>

using namespace tazel;

namespace {

TEST(MainExecutor, PumpingRunsQueuedWorkAndWhatItQueuesInOrder) {
    std::vector<std::string> ran;
    MainExecutor& main = *MainExecutor::shared();
    main.post(
        [&] {
            ran.push_back("first");
            // Lands behind "second", which is already in the queue when this runs.
            main.post([&] { ran.push_back("queued by first"); }, TaskPriority::medium);
        },
        TaskPriority::medium);
    // The higher priority does not let it overtake "first": the main executor goes by order of
    // posting.
    main.post([&] { ran.push_back("second"); }, TaskPriority::userInitiated);
    QTimer::singleShot(0, [&] { ran.push_back("qt timer"); });
    EXPECT_TRUE(ran.empty());
    test::pumpMainLoop();
    EXPECT_FALSE(main.hasPending());
    ASSERT_EQ(ran.size(), 4u);
    const std::vector<std::string> executorOrder{"first", "second", "queued by first"};
    std::vector<std::string> withoutTimer;
    // Where the Qt timer falls among the posted jobs is left open, so it is taken out before the
    // order is compared.
    for (const auto& step : ran) {
        if (step != "qt timer") {
            withoutTimer.push_back(step);
        }
    }
    EXPECT_EQ(withoutTimer, executorOrder);
}

TEST(MainExecutor, WorkPostedFromAnotherThreadRunsOnTheMainThread) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> ran{false};
    ThreadPool::shared()->post(
        [&] {
            MainExecutor::shared()->post(
                [&] {
                    ranOnMain = MainExecutor::isMainThread();
                    ran = true;
                },
                TaskPriority::medium);
        },
        TaskPriority::medium);
    ASSERT_TRUE(test::pumpUntil([&] { return ran.load(); }));
    EXPECT_TRUE(ranOnMain.load());
}

TEST(ThreadPool, RunsHigherPriorityWorkFirst) {
    // With one worker the jobs run one after another, so the recorded order is the order in which
    // the pool chose them.
    ThreadPool pool(1);
    std::mutex mutex;
    std::condition_variable release;
    bool released = false;
    std::vector<TaskPriority> order;
    pool.post(
        [&] {
            std::unique_lock lock(mutex);
            // Keeps the worker occupied while the three jobs are queued; waiting gives up the
            // mutex, so the test can set the flag.
            release.wait(lock, [&] { return released; });
        },
        TaskPriority::medium);
    // Posted in an order that differs from the expected one, so plain first-in, first-out handling
    // would fail the test.
    for (const TaskPriority priority :
         {TaskPriority::background, TaskPriority::userInitiated, TaskPriority::utility}) {
        pool.post(
            [&, priority] {
                const std::lock_guard lock(mutex);
                order.push_back(priority);
            },
            priority);
    }
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    release.notify_all();
    test::pumpUntil([&] {
        const std::lock_guard lock(mutex);
        return order.size() == 3;
    });
    EXPECT_EQ(order, (std::vector<TaskPriority>{TaskPriority::userInitiated, TaskPriority::utility,
                                                TaskPriority::background}));
}

} // namespace
