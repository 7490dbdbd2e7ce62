#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/AsyncTesting.h"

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

} // namespace
} // namespace tazel
