/*
 * Checks when a cancellation handler runs and on which thread. It runs inside its constructor if
 * the task is already cancelled, on the cancelling thread if the cancel comes while it exists, and
 * not at all once it is destroyed or when it is created outside a task.
 */
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CheckedContinuation.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "tests/Common/AsyncTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tazel;

namespace {

TEST(CancellationHandler, RunsAtOnceWhenTheTaskIsAlreadyCancelled) {
    std::vector<std::string> steps;
    const auto handle = spawn([&]() -> Task<void> {
        co_await yieldNow();
        steps.push_back("before handler");
        const CancellationHandler handler([&] { steps.push_back("handler"); });
        steps.push_back("after handler");
    });
    // The task is still only queued here, so its body starts out cancelled; it nevertheless gets
    // past yieldNow() and records its first step.
    handle.cancel();
    test::runUntilFinished(handle);
    EXPECT_EQ(steps, (std::vector<std::string>{"before handler", "handler", "after handler"}));
}

TEST(CancellationHandler, RunsOnTheCancellingThreadOnlyWhileItLives) {
    std::atomic<int> runs{0};
    std::thread::id ranOn;
    std::optional<CheckedContinuation<void>> held;
    const auto hold = [&](CheckedContinuation<void> k) { held = std::move(k); };
    const auto first = spawn([&]() -> Task<void> {
        const CancellationHandler handler([&] {
            ranOn = std::this_thread::get_id();
            ++runs;
        });
        co_await withCheckedContinuation<void>("held", hold);
    });
    test::pumpMainLoop();
    EXPECT_EQ(runs.load(), 0);
    std::thread canceller([&] { first.cancel(); });
    // Taken before the join, because a joined std::thread no longer reports its id.
    const std::thread::id cancellerId = canceller.get_id();
    canceller.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(ranOn, cancellerId);
    held->resume();
    test::runUntilFinished(first);

    const auto second = spawn([&]() -> Task<void> {
        {
            // Destroyed before the task suspends, so the later cancel finds no handler to call and
            // the count stays at 1.
            const CancellationHandler gone([&] { ++runs; });
        }
        co_await withCheckedContinuation<void>("held", hold);
    });
    test::pumpMainLoop();
    second.cancel();
    held->resume();
    test::runUntilFinished(second);
    {
        const CancellationHandler outsideAnyTask([&] { ++runs; });
    }
    EXPECT_EQ(runs.load(), 1);
}

} // namespace
