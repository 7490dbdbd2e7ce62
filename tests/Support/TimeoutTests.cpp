#include "TazelKit/Support/Timeout.h"

#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/ResumeOnce.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Support/Async/TaskLocal.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/ThreadPoolBlocker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

using namespace tazel;
using namespace std::chrono_literals;

namespace {

const QString concurrency = QStringLiteral("com.hethan.vossel.concurrency");

// An operation that waits for the test to hand it a value, ignoring cancellation meanwhile, and
// records what it saw of its task when it got it.
struct HeldOperation {
    std::shared_ptr<ResumeOnce<int>> gate = std::make_shared<ResumeOnce<int>>();
    std::shared_ptr<std::atomic<int>> starts = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> sawCancellation = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);

    auto operation() const {
        return [gate = gate, starts = starts, sawCancellation = sawCancellation, done = done]() -> Task<int> {
            ++*starts;
            auto wait = [gate](CheckedContinuation<int> continuation) {
                gate->install(std::move(continuation));
            };
            const int value = co_await withCheckedContinuation<int>("held operation", std::move(wait));
            *sawCancellation = isCancelled();
            *done = true;
            co_return value;
        };
    }
};

struct TimeoutTest : ::testing::Test {
    VirtualClock clock;
    test::LogCapture log;

    template <typename Operation>
    TaskHandle<int> call(double seconds, Operation operation) {
        return spawn([this, seconds, operation]() -> Task<int> {
            co_return co_await withTimeout(clock, seconds, operation);
        });
    }

    // The deadline is set and, when the operation sleeps on the clock too, the operation is running.
    void waitForBothTasks(std::size_t timers = 1) {
        ASSERT_TRUE(test::pumpUntil([&] { return clock.pendingTimers() == timers; }));
    }

    void expectTimeout(const TaskHandle<int>& handle, double seconds) {
        try {
            test::runUntilFinished(handle);
            ADD_FAILURE() << "no time-out";
        } catch (const TimeoutError& error) {
            EXPECT_EQ(error, TimeoutError(seconds));
        }
    }

    void expectNoMisuse() const { EXPECT_TRUE(log.entries(concurrency).empty()); }
};

TEST(TimeoutError, MessageTruncatesTheSecondsTowardZero) {
    struct Case {
        double seconds;
        const char* message;
    };
    for (const Case& c : {Case{10, "Timed out after 10 seconds."}, Case{30, "Timed out after 30 seconds."},
                          Case{0.5, "Timed out after 0 seconds."}, Case{59.99, "Timed out after 59 seconds."},
                          Case{0, "Timed out after 0 seconds."}, Case{-0.5, "Timed out after 0 seconds."}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TimeoutError(c.seconds).errorDescription(), QString::fromUtf8(c.message));
    }
    EXPECT_EQ(TimeoutError(0.5), TimeoutError(0.5));
    EXPECT_FALSE(TimeoutError(0.5) == TimeoutError(0));
}

TEST_F(TimeoutTest, ADeadlineThatIsNotAFinitePositiveNumberFailsBeforeAnythingStarts) {
    const double infinity = std::numeric_limits<double>::infinity();
    for (const double seconds : {0.0, -1.0, std::nan(""), infinity, -infinity}) {
        SCOPED_TRACE(seconds);
        const HeldOperation held;
        const auto handle = call(seconds, held.operation());
        expectTimeout(handle, 0);
        EXPECT_EQ(held.starts->load(), 0);
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }
}

TEST_F(TimeoutTest, AValueBeforeTheDeadlineIsReturnedAndTheDeadlineCancelled) {
    const auto operation = [this]() -> Task<int> {
        co_await sleepFor(clock, 1s);
        co_return 7;
    };
    const auto handle = call(10, operation);
    waitForBothTasks(2);
    clock.advance(1s);
    EXPECT_EQ(test::runUntilFinished(handle), 7);
    EXPECT_TRUE(test::pumpUntil([&] { return clock.pendingTimers() == 0; }));
    expectNoMisuse();
}

TEST_F(TimeoutTest, TheDeadlineWinsWithTheSecondsAsGivenAndCancelsTheOperation) {
    for (const double seconds : {10.0, 0.5}) {
        SCOPED_TRACE(seconds);
        const auto cancelled = std::make_shared<std::atomic<bool>>(false);
        const auto operation = [this, cancelled]() -> Task<int> {
            try {
                co_await sleepFor(clock, 20s);
            } catch (const CancellationError&) {
                *cancelled = true;
                throw;
            }
            co_return 1;
        };
        const auto handle = call(seconds, operation);
        waitForBothTasks(2);
        clock.advance(durationFromSeconds(seconds) - 1ms);
        test::pumpMainLoop();
        EXPECT_FALSE(handle.isFinished());
        clock.advance(1ms);
        expectTimeout(handle, seconds);
        EXPECT_TRUE(test::pumpUntil([&] { return cancelled->load(); }));
    }
    expectNoMisuse();
}

TEST_F(TimeoutTest, ALateValueOfAnOperationThatIgnoresCancellationIsDropped) {
    const HeldOperation held;
    const auto handle = call(10, held.operation());
    waitForBothTasks();
    ASSERT_TRUE(test::pumpUntil([&] { return held.starts->load() == 1; }));
    clock.advance(10s);
    expectTimeout(handle, 10);
    held.gate->resume(5);
    ASSERT_TRUE(test::pumpUntil([&] { return held.done->load(); }));
    EXPECT_TRUE(held.sawCancellation->load());
    test::pumpMainLoop();
    expectNoMisuse();
}

TEST_F(TimeoutTest, TheOperationsOwnErrorPassesThroughUnchanged) {
    const auto operation = []() -> Task<int> {
        throw test::TestError(QStringLiteral("own error"));
        co_return 0;
    };
    const auto handle = call(10, operation);
    try {
        test::runUntilFinished(handle);
        ADD_FAILURE() << "no error";
    } catch (const test::TestError& error) {
        EXPECT_EQ(error.text, QStringLiteral("own error"));
    }
    EXPECT_TRUE(test::pumpUntil([&] { return clock.pendingTimers() == 0; }));
}

TEST_F(TimeoutTest, ACallerCancelledBeforeTheCallNeverStartsTheOperation) {
    const HeldOperation held;
    const auto handle = call(10, held.operation());
    handle.cancel();
    EXPECT_THROW(test::runUntilFinished(handle), CancellationError);
    EXPECT_EQ(held.starts->load(), 0);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    expectNoMisuse();
}

TEST_F(TimeoutTest, ACallerCancelledWhileWaitingGetsCancellationAtOnceAndBothTasksAreCancelled) {
    const HeldOperation held;
    const auto handle = call(10, held.operation());
    waitForBothTasks();
    ASSERT_TRUE(test::pumpUntil([&] { return held.starts->load() == 1; }));
    handle.cancel();
    EXPECT_THROW(test::runUntilFinished(handle), CancellationError);
    EXPECT_TRUE(test::pumpUntil([&] { return clock.pendingTimers() == 0; }));
    held.gate->resume(5);
    ASSERT_TRUE(test::pumpUntil([&] { return held.done->load(); }));
    EXPECT_TRUE(held.sawCancellation->load());
    expectNoMisuse();
}

TEST_F(TimeoutTest, AValueThatArrivesAfterTheCallerWasCancelledIsDropped) {
    const HeldOperation held;
    const auto handle = call(10, held.operation());
    waitForBothTasks();
    ASSERT_TRUE(test::pumpUntil([&] { return held.starts->load() == 1; }));
    held.gate->resume(5);
    // The operation decides the race on the pool; the caller's resumption waits in the main queue.
    ASSERT_TRUE(test::waitUntil([] { return MainExecutor::shared()->hasPending(); }));
    handle.cancel();
    EXPECT_THROW(test::runUntilFinished(handle), CancellationError);
    expectNoMisuse();
}

TEST_F(TimeoutTest, ValueAndDeadlineAtTheSameMomentResumeTheCallerOnce) {
    for (int round = 0; round < 25; ++round) {
        const auto operation = [this]() -> Task<int> {
            co_await sleepFor(clock, 10s, ClockKind::continuous);
            co_return 3;
        };
        const auto handle = call(10, operation);
        waitForBothTasks(2);
        clock.advance(10s);
        ASSERT_TRUE(test::pumpUntil([&] { return handle.isFinished(); }));
        try {
            EXPECT_EQ(handle.result(), 3);
        } catch (const TimeoutError& error) {
            EXPECT_EQ(error, TimeoutError(10));
        }
    }
    test::pumpMainLoop();
    expectNoMisuse();
}

// The deadline is on the clock once the call waits, not when a worker gets to it: it fires while
// every worker is busy, and nothing of the call reads the clock after the caller resumed (its
// owner may destroy the clock then).
TEST_F(TimeoutTest, TheDeadlineIsSetBeforeTheCallWaitsAndFiresWhileThePoolIsBusy) {
    test::ThreadPoolBlocker busy;
    const HeldOperation held;
    const auto handle = call(10, held.operation());
    ASSERT_TRUE(test::pumpUntil([&] { return clock.pendingTimers() == 1; }));
    clock.advance(10s);
    expectTimeout(handle, 10);
    EXPECT_EQ(held.starts->load(), 0);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(TimeoutTest, TheDeadlineCountsTheTimeTheMachineSleeps) {
    const HeldOperation held;
    const auto handle = call(10, held.operation());
    waitForBothTasks();
    clock.sleepMachine(10s);
    expectTimeout(handle, 10);
}

TEST_F(TimeoutTest, TheOperationRunsOffTheMainThreadWithTheCallersPriorityAndTaskLocals) {
    static const TaskLocal<int> marker(0);
    struct Seen {
        TaskPriority priority;
        int marker;
        bool onMainThread;
    };
    const auto operation = []() -> Task<Seen> {
        co_return Seen{currentPriority(), marker.get(), MainExecutor::isMainThread()};
    };
    const auto handle = spawn([this, operation]() -> Task<Seen> {
        const auto binding = marker.bind(42);
        co_return co_await withTimeout(clock, 10, operation);
    });
    handle.raisePriority(TaskPriority::userInitiated);
    const Seen seen = test::runUntilFinished(handle);
    EXPECT_EQ(seen.priority, TaskPriority::userInitiated);
    EXPECT_EQ(seen.marker, 42);
    EXPECT_FALSE(seen.onMainThread);
}

} // namespace
