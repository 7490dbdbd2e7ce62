/*
 * Checks how tasks are started, awaited, cancelled and prioritised through their handles. A
 * spawned task takes its priority and executor from the task that starts it, a detached one takes
 * neither, and cancelling the parent reaches neither of them. The inheritance tests put parent and
 * child to sleep on a virtual clock, cancel the parent and then ask the child what it sees of
 * itself. Others cover shared outcomes, the executor an awaiter returns to, and ownership by
 * scope.
 */
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/ResumeOnce.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/AsyncTesting.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace tazel;
using namespace std::chrono_literals;

namespace {

// What a task saw of itself.
struct Seen {
    TaskPriority priority;
    bool onMainThread;
    bool cancelled;
};

// A handle that a task started on another thread hands to the test.
template <typename T>
class Started {
public:
    void set(TaskHandle<T> handle) {
        const std::lock_guard lock(mutex_);
        handle_ = std::move(handle);
    }
    TaskHandle<T> get() {
        // Pumps the main loop while waiting, since the parent that calls set() may itself need
        // that loop to run. The lock is held only for each check, so set() can get in between.
        test::pumpUntil([&] {
            const std::lock_guard lock(mutex_);
            return handle_.isValid();
        });
        const std::lock_guard lock(mutex_);
        return handle_;
    }

private:
    std::mutex mutex_;
    TaskHandle<T> handle_;
};

// Sleeps a second, then reports what it sees of itself.
Task<Seen> reportAfterASecond(Clock& clock) {
    // A cancelled sleep throws, so a child that had been cancelled along with its parent would
    // fail here and never report.
    co_await sleepFor(clock, 1s);
    co_return Seen{currentPriority(), MainExecutor::isMainThread(), isCancelled()};
}

struct SpawnTest : ::testing::Test {
    // Once the parent and the task it started both sleep, cancels the parent, lets the second pass
    // and returns what the started task saw of itself.
    template <typename Handle>
    Seen cancelParentThenAskChild(const Handle& parent, Started<Seen>& child) {
        // Two timers mean that the parent's hour and the child's second are both under way; an
        // earlier cancel could stop the parent before it had started the child.
        test::pumpUntil([&] { return clock.pendingTimers() == 2; });
        parent.cancel();
        EXPECT_THROW(test::runUntilFinished(parent), CancellationError);
        // Enough for the child's sleep only. The parent does not need its hour to pass, as the
        // cancel has already ended it.
        clock.advance(1s);
        return test::runUntilFinished(child.get());
    }

    VirtualClock clock;
};

TEST_F(SpawnTest, ASpawnedTaskStartsFromTheQueueNotInsideTheCall) {
    bool ran = false;
    const auto handle = spawn([&]() -> Task<void> {
        ran = true;
        co_return;
    });
    // The main loop has not been pumped yet, so the body cannot have begun.
    EXPECT_FALSE(ran);
    test::pumpMainLoop();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(handle.isFinished());
}

TEST_F(SpawnTest, EveryAwaiterOfAHandleGetsTheOutcome) {
    struct Case {
        const char* name;
        bool fails;
    };
    for (const Case& c : {Case{"value", false}, Case{"error", true}}) {
        SCOPED_TRACE(c.name);
        const auto gate = std::make_shared<ResumeOnce<int>>();
        const auto work = spawn([gate]() -> Task<int> {
            auto wait = [gate](CheckedContinuation<int> continuation) { gate->install(continuation); };
            co_return co_await withCheckedContinuation<int>("test gate", std::move(wait));
        });
        std::vector<std::string> outcomes;
        std::vector<TaskHandle<void>> waiters;
        for (int i = 0; i < 3; ++i) {
            waiters.push_back(spawn([work, &outcomes]() -> Task<void> {
                try {
                    outcomes.push_back(std::to_string(co_await work));
                } catch (const test::TestError& error) {
                    outcomes.push_back(error.text.toStdString());
                }
            }));
        }
        // Brings the work to its gate and the three waiters to their await; with the gate closed,
        // none of them may have an outcome.
        test::pumpMainLoop();
        EXPECT_TRUE(outcomes.empty());
        if (c.fails) {
            gate->resumeThrowing(test::TestError(QStringLiteral("failed")));
        } else {
            gate->resume(7);
        }
        test::pumpUntil([&] { return outcomes.size() == 3; });
        const std::string expected = c.fails ? "failed" : "7";
        // A single resume of the gate has to serve all three: three times "7", or three times the
        // same error's text.
        EXPECT_EQ(outcomes, std::vector<std::string>(3, expected));
    }
}

TEST_F(SpawnTest, AChildInheritsPriorityAndExecutorButNotCancellation) {
    Started<Seen> child;
    const auto parent = spawnDetached(TaskPriority::userInitiated, [&]() -> Task<void> {
        // Started from inside a pooled userInitiated task, so the child is expected to have that
        // priority and to stay off the main thread.
        child.set(spawn([this] { return reportAfterASecond(clock); }));
        co_await sleepFor(clock, 1h);
    });
    const Seen seen = cancelParentThenAskChild(parent, child);
    EXPECT_EQ(seen.priority, TaskPriority::userInitiated);
    EXPECT_FALSE(seen.onMainThread);
    EXPECT_FALSE(seen.cancelled);
}

TEST_F(SpawnTest, ADetachedTaskInheritsNothingAndIsNotCancelledWithItsParent) {
    Started<Seen> detached;
    const auto parent = spawn([&]() -> Task<void> {
        // The parent runs on the main executor, so the child's place on the pool and its utility
        // priority can only come from the detached start.
        detached.set(spawnDetached(TaskPriority::utility, [this] { return reportAfterASecond(clock); }));
        co_await sleepFor(clock, 1h);
    });
    const Seen seen = cancelParentThenAskChild(parent, detached);
    EXPECT_EQ(seen.priority, TaskPriority::utility);
    EXPECT_FALSE(seen.onMainThread);
    EXPECT_FALSE(seen.cancelled);
}

TEST_F(SpawnTest, AwaitingAHandleContinuesOnTheAwaitersExecutor) {
    const auto result = test::runOnMain([]() -> Task<bool> {
        const auto pooled = spawnDetached(TaskPriority::medium,
                                          []() -> Task<bool> { co_return MainExecutor::isMainThread(); });
        // The worker reports from the pool, but the code after the await must be back on the main
        // thread.
        const bool workerOnMain = co_await pooled;
        co_return !workerOnMain && MainExecutor::isMainThread();
    });
    EXPECT_TRUE(result);
}

TEST_F(SpawnTest, PriorityIsRaisedButNeverLowered) {
    const auto handle =
        spawnDetached(TaskPriority::utility, [this]() -> Task<void> { co_await sleepFor(clock, 1h); });
    handle.raisePriority(TaskPriority::userInitiated);
    EXPECT_EQ(handle.priority(), TaskPriority::userInitiated);
    // A request below the current priority is ignored, so userInitiated stays.
    handle.raisePriority(TaskPriority::background);
    EXPECT_EQ(handle.priority(), TaskPriority::userInitiated);
    // Nothing advances the clock, so without the cancel the task would sleep on and the test could
    // not wait for its end.
    handle.cancel();
    EXPECT_THROW(test::runUntilFinished(handle), CancellationError);
}

TEST_F(SpawnTest, AScopedTaskCancelsItsTaskWhenDestroyedOrReplaced) {
    const auto first = spawn([this]() -> Task<void> { co_await sleepFor(clock, 1h); });
    const auto second = spawn([this]() -> Task<void> { co_await sleepFor(clock, 1h); });
    {
        ScopedTask owner(first);
        // The replaced task is cancelled by the assignment itself. The temporary hands `second`
        // over, so its own destruction must not cancel it.
        owner = ScopedTask(second);
        EXPECT_TRUE(first.isCancelled());
        EXPECT_FALSE(second.isCancelled());
    }
    EXPECT_TRUE(second.isCancelled());
    // Also runs both tasks to their end while the fixture's clock, which they use through `this`,
    // still exists.
    EXPECT_THROW(test::runUntilFinished(first), CancellationError);
    EXPECT_THROW(test::runUntilFinished(second), CancellationError);
}

} // namespace
