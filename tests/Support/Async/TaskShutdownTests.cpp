#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/AsyncTesting.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace tazel {
namespace {

using namespace std::chrono_literals;

// How far a cancelled task got after its sleep ended.
struct Ending {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> ended{false};
};

TEST(TaskShutdown, DrainingCancelsEveryTaskAndRunsItsEndBeforeReturning) {
    VirtualClock clock;
    Ending detached;
    Ending onMain;
    const auto sleeper = [&clock](Ending& ending) {
        return [&clock, &ending]() -> Task<void> {
            try {
                co_await sleepFor(clock, 60s);
            } catch (const CancellationError&) {
                ending.cancelled = true;
            }
            co_await yieldNow(); // one more trip through its executor before the task ends
            ending.ended = true;
        };
    };
    const TaskHandle<void> a = spawnDetached(TaskPriority::utility, sleeper(detached));
    const TaskHandle<void> b = spawn(sleeper(onMain));
    ASSERT_TRUE(test::pumpUntil([&] { return clock.pendingTimers() == 2; }));

    drainTasks();

    EXPECT_TRUE(a.isFinished());
    EXPECT_TRUE(b.isFinished());
    EXPECT_TRUE(detached.cancelled && detached.ended);
    EXPECT_TRUE(onMain.cancelled && onMain.ended);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(TaskShutdown, ATaskWaitingForAnAnswerItsCancellationDoesNotEndStaysSuspended) {
    const auto never = std::make_shared<ResumeOnce<int>>();
    const TaskHandle<int> waiting = spawnDetached(TaskPriority::utility, [never]() -> Task<int> {
        auto install = [never](CheckedContinuation<int> c) { never->install(std::move(c)); };
        co_return co_await withCheckedContinuation<int>("never", std::move(install));
    });
    drainTasks(); // returns: nothing of it runs
    EXPECT_TRUE(waiting.isCancelled());
    EXPECT_FALSE(waiting.isFinished());
    never->resume(1);
    EXPECT_EQ(test::runUntilFinished(waiting), 1);
}

// A task that awaits, running to its end, an answer that comes once the end of the program has begun.
struct WriteUnderWay {
    std::shared_ptr<ResumeOnce<int>> answer = std::make_shared<ResumeOnce<int>>();
    std::atomic<bool> written{false};
    std::atomic<bool> callerCancelled{false};
    std::atomic<bool> helperCancelled{false};
    TaskHandle<void> caller;

    void start() {
        caller = spawn([this]() -> Task<void> {
            co_await runToEnd([this]() -> Task<void> {
                // A task the write starts runs to its end with it.
                const TaskHandle<int> helper = spawn([this]() -> Task<int> {
                    auto install = [answer = answer](CheckedContinuation<int> c) {
                        answer->install(std::move(c));
                    };
                    const int value = co_await withCheckedContinuation<int>("answer", std::move(install));
                    helperCancelled = isCancelled();
                    co_return value;
                });
                co_await helper;
                written = true;
            });
            callerCancelled = isCancelled();
        });
    }
};

TEST(TaskShutdown, TheEndOfTheProgramLetsAWriteUnderWayEndAndCancelsTheRest) {
    VirtualClock clock;
    WriteUnderWay write;
    write.start();
    const TaskHandle<void> other = spawn([&clock]() -> Task<void> { co_await sleepFor(clock, 60s); });
    ASSERT_TRUE(test::pumpUntil([&] { return clock.pendingTimers() == 1; }));
    // The answer comes while the end of the program waits, as an event of the main loop.
    QTimer::singleShot(0, [&write] { write.answer->resume(1); });

    EXPECT_TRUE(finishTasksRunningToEnd(5s));

    EXPECT_TRUE(write.written);
    EXPECT_FALSE(write.helperCancelled);
    EXPECT_TRUE(other.isCancelled());
    drainTasks();
    EXPECT_TRUE(write.caller.isFinished());
    EXPECT_TRUE(write.callerCancelled); // the caller sees its own cancellation afterwards
    EXPECT_TRUE(other.isFinished());
}

TEST(TaskShutdown, AWriteThatDoesNotEndWithinTheLimitIsLeftToTheDrain) {
    WriteUnderWay write;
    write.start();
    test::pumpMainLoop();

    EXPECT_FALSE(finishTasksRunningToEnd(50ms));

    EXPECT_FALSE(write.written);
    drainTasks();
    write.answer->resume(1); // the write's own end, long after: it was cancelled meanwhile
    EXPECT_TRUE(test::pumpUntil([&] { return write.caller.isFinished(); }));
    EXPECT_TRUE(write.helperCancelled);
}

} // namespace
} // namespace tazel
