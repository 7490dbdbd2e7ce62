/*
 * Checks the bridge from callback code to awaiting tasks. A body receives a continuation, and
 * whoever holds it resumes it with a value or an error, from whichever thread; the task then
 * carries on through its own executor's queue. The tests also cover misuse, where a second resume
 * or a dropped continuation shows up as a critical log entry, and end with a run that resumes
 * hundreds of continuations from competing threads.
 */
#include "TazelKit/Support/Async/CheckedContinuation.h"
#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

using namespace tazel;

namespace {

const QString concurrency = QStringLiteral("com.hethan.vossel.concurrency");

TEST(CheckedContinuation, ResumedFromAnotherThreadTheTaskContinuesOnItsOwnExecutor) {
    struct Case {
        const char* name;
        bool fails;
    };
    for (const Case& c : {Case{"value", false}, Case{"error", true}}) {
        SCOPED_TRACE(c.name);
        std::optional<std::thread> resumer;
        const auto handle = spawn([&]() -> Task<bool> {
            const int value =
                co_await withCheckedContinuation<int>("threaded", [&](CheckedContinuation<int> k) {
                    // The thread takes its own copy of the continuation and of the flag, since the
                    // body's parameter is gone once the body returns.
                    resumer.emplace([k, fails = c.fails] {
                        if (fails) {
                            k.resumeThrowing(test::TestError(QStringLiteral("failed")));
                        } else {
                            k.resume(42);
                        }
                    });
                });
            // Reached only in the value case; in the error case the co_await throws and the error
            // becomes the task's result.
            co_return value == 42 && MainExecutor::isMainThread();
        });
        test::pumpUntil([&] { return handle.isFinished(); });
        // A std::thread that is destroyed while still joinable ends the program, so the join comes
        // before the optional leaves scope.
        resumer->join();
        if (c.fails) {
            EXPECT_THROW(handle.result(), test::TestError);
        } else {
            EXPECT_TRUE(handle.result());
        }
    }
}

TEST(CheckedContinuation, ResumingPostsTheAwaiterInsteadOfRunningItInline) {
    std::optional<CheckedContinuation<int>> continuation;
    std::optional<int> received;
    const auto handle = spawn([&]() -> Task<void> {
        received = co_await withCheckedContinuation<int>(
            "posted", [&](CheckedContinuation<int> k) { continuation = k; });
    });
    test::pumpMainLoop();
    ASSERT_TRUE(continuation.has_value());
    continuation->resume(5);
    // resume() has only queued the task, so nothing is received until the main loop is pumped
    // again.
    EXPECT_FALSE(received.has_value());
    test::pumpMainLoop();
    EXPECT_EQ(received, 5);
    EXPECT_TRUE(handle.isFinished());
}

TEST(CheckedContinuation, AResumeInsideTheBodyContinuesWithoutWaiting) {
    EXPECT_EQ(test::runOnMain([]() -> Task<int> {
                  // The value is there before the task has anything to wait for, so the await
                  // simply yields 3.
                  co_return co_await withCheckedContinuation<int>(
                      "inline", [](CheckedContinuation<int> k) { k.resume(3); });
              }),
              3);
}

TEST(CheckedContinuation, ASecondResumeIsReportedAndIgnored) {
    test::LogCapture log;
    std::optional<CheckedContinuation<int>> continuation;
    const auto handle = spawn([&]() -> Task<int> {
        co_return co_await withCheckedContinuation<int>(
            "resumed twice", [&](CheckedContinuation<int> k) { continuation = k; });
    });
    test::pumpMainLoop();
    continuation->resume(1);
    // The first value has already been accepted: the task returns 1, and the 2 only leads to the
    // log entry.
    continuation->resume(2);
    EXPECT_EQ(test::runUntilFinished(handle), 1);
    EXPECT_TRUE(log.contains(concurrency, QtCriticalMsg,
                             u"resumed twice tried to resume its continuation more than once"));
}

TEST(CheckedContinuation, AContinuationDroppedWithoutResumeIsReported) {
    test::LogCapture log;
    const auto handle = spawn([]() -> Task<void> {
        // The unnamed parameter is the only holder of the continuation, so it is destroyed
        // unresumed when the body ends, and the task stays unfinished.
        co_await withCheckedContinuation<void>("forgotten", [](CheckedContinuation<void>) {});
    });
    test::pumpMainLoop();
    EXPECT_FALSE(handle.isFinished());
    EXPECT_TRUE(log.contains(concurrency, QtCriticalMsg, u"forgotten leaked its continuation"));
}

// Many continuations, each resumed twice at once from different threads, while their tasks wait on
// the pool and on the main loop: every task gets exactly one value and every extra resume is
// reported. Meant to run under the sanitizers.
TEST(CheckedContinuation, StressResumesFromManyThreads) {
    constexpr int taskCount = 400;
    constexpr int resumerCount = 8;
    test::LogCapture log;
    std::mutex mutex;
    std::vector<std::pair<int, CheckedContinuation<int>>> pending;
    std::vector<TaskHandle<int>> handles;
    for (int i = 0; i < taskCount; ++i) {
        auto body = [&mutex, &pending, i]() -> Task<int> {
            co_return co_await withCheckedContinuation<int>(
                "stress", [&mutex, &pending, i](CheckedContinuation<int> k) {
                    // Pooled tasks register at the same time as each other and as the main thread,
                    // so the append needs the lock.
                    const std::lock_guard lock(mutex);
                    pending.emplace_back(i, k);
                });
        };
        // Every fourth task runs on the main executor, which gives 100 there and 300 on the pool.
        handles.push_back(i % 4 == 0 ? spawn(body) : spawnDetached(TaskPriority::medium, body));
    }
    // All registrations must be in before the resumers start, because those read the vector
    // without taking the lock.
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::lock_guard lock(mutex);
        return pending.size() == taskCount;
    }));
    std::vector<std::thread> resumers;
    for (int r = 0; r < resumerCount; ++r) {
        resumers.emplace_back([&pending, r] {
            // Each continuation is resumed by two threads: r and (r + 1) % count.
            for (std::size_t i = 0; i < pending.size(); ++i) {
                // For example, continuation 7 belongs to thread 7 and is also resumed by thread 0,
                // since (7 + 1) % 8 is 0.
                const auto owner = static_cast<int>(i % resumerCount);
                if (owner == r || (owner + 1) % resumerCount == r) {
                    // The value sent is the task's own index, not the position in the vector,
                    // because tasks register in no fixed order. Each result can then be compared
                    // with its handle's index.
                    pending[i].second.resume(pending[i].first);
                }
            }
        });
    }
    for (std::thread& resumer : resumers) {
        resumer.join();
    }
    ASSERT_TRUE(test::pumpUntil([&] {
        return std::all_of(handles.begin(), handles.end(), [](const auto& h) { return h.isFinished(); });
    }));
    for (int i = 0; i < taskCount; ++i) {
        EXPECT_EQ(handles[i].result(), i);
    }
    // Two resumes per continuation make 800 calls, of which 400 deliver a value and 400 are
    // reported.
    EXPECT_EQ(log.entries(concurrency).size(), std::size_t(taskCount));
}

} // namespace
