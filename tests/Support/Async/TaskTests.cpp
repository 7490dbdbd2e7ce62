/*
 * Checks the basic life of a task: when a coroutine body runs, how results and exceptions travel
 * up through nested awaits, and how cancellation reaches code deep inside. Small coroutines that
 * yield once force a real suspension, so the main loop has to be pumped before they finish. Sleeps
 * use a virtual clock that is not advanced here, which leaves cancellation as the way out of them.
 */
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/AsyncTesting.h"

#include <gtest/gtest.h>

#include <QThread>

#include <stdexcept>
#include <string>
#include <vector>

using namespace tazel;
using namespace std::chrono_literals;

namespace {

using test::TestError;

Task<int> twice(int value) {
    co_await yieldNow();
    co_return value * 2;
}

Task<int> failing() {
    co_await yieldNow();
    throw TestError(QStringLiteral("broken"));
}

Task<int> sumOfTwice(int a, int b) {
    const int x = co_await twice(a);
    const int y = co_await twice(b);
    co_return x + y;
}

TEST(Task, AwaitsNestedCoroutinesAndPassesErrorsUp) {
    // Worked through: 2 * 2 = 4 and 3 * 2 = 6, awaited one after the other, give 10.
    EXPECT_EQ(test::runOnMain([] { return sumOfTwice(2, 3); }), 10);
    const auto handle = spawn([]() -> Task<std::string> {
        try {
            co_await failing();
        } catch (const TestError& error) {
            co_return error.text.toStdString();
        }
        co_return "no error";
    });
    EXPECT_EQ(test::runUntilFinished(handle), "broken");
}

TEST(Task, StartsAtOnceAndRunsUntilItsFirstSuspension) {
    std::vector<std::string> steps;
    const auto body = [&]() -> Task<void> {
        steps.push_back("started");
        co_await yieldNow();
        steps.push_back("resumed");
    };
    auto task = body();
    // Calling body() has already run it up to its yield, so this entry comes second; "resumed"
    // needs the main loop.
    steps.push_back("returned");
    EXPECT_FALSE(task.isReady());
    test::pumpMainLoop();
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(steps, (std::vector<std::string>{"started", "returned", "resumed"}));
}

} // namespace

namespace {

TEST(Task, CoroutinesAwaitedByATaskShareItsCancellation) {
    VirtualClock clock;
    std::vector<bool> seenCancelled;
    const auto inner = [&]() -> Task<void> {
        try {
            co_await sleepFor(clock, 10s);
        } catch (const CancellationError&) {
            // inner is awaited and not spawned, so isCancelled() answers for the task behind the
            // handle. Rethrowing lets that handle end with the same error.
            seenCancelled.push_back(isCancelled());
            throw;
        }
    };
    const auto handle = spawn([&]() -> Task<void> { co_await inner(); });
    // Lets the task reach its sleep, so that the cancel meets a pending wait.
    test::pumpMainLoop();
    handle.cancel();
    EXPECT_THROW(test::runUntilFinished(handle), CancellationError);
    EXPECT_EQ(seenCancelled, std::vector<bool>{true});
}

TEST(Task, CheckCancellationThrowsOnlyInACancelledTask) {
    EXPECT_NO_THROW(checkCancellation()); // outside any task
    const auto handle = spawn([]() -> Task<int> {
        checkCancellation();
        co_await yieldNow();
        checkCancellation();
        co_return 1;
    });
    // Nothing is pumped between spawn and cancel, so the check after the yield runs in a task that
    // is already cancelled.
    handle.cancel();
    EXPECT_THROW(test::runUntilFinished(handle), CancellationError);
    EXPECT_EQ(test::runOnMain([]() -> Task<int> {
                  checkCancellation();
                  co_return 1;
              }),
              1);
}

TEST(Task, CancellingARootTaskReachesItsCoroutines) {
    VirtualClock clock;
    auto task = sleepFor(clock, 1h);
    // No handle from spawn is involved: cancelling the task object itself must end the hour's
    // sleep inside it.
    task.cancel();
    test::pumpMainLoop();
    ASSERT_TRUE(task.isReady());
    EXPECT_THROW(task.result(), CancellationError);
}

} // namespace
