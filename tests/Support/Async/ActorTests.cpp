/*
 * Checks that an actor keeps its state to one executor while still taking new calls when one of
 * its calls is suspended. A small counter hops to its executor at the start of each asynchronous
 * method, and the tests call it from the main thread and from pool tasks. The numbers it returns
 * show both how calls interleave and that no increment is lost.
 */
#include "TazelKit/Support/Async/Actor.h"
#include "TazelKit/Support/Async/CheckedContinuation.h"
#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/ResumeOnce.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "tests/Common/AsyncTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace tazel;

namespace {

// A counter whose state only its executor touches; `waitThenRead` suspends in the middle of a call.
class Counter : public Actor {
public:
    explicit Counter(std::shared_ptr<Executor> executor = SerialExecutor::make())
        : Actor(std::move(executor)) {}

    Task<int> increment() {
        co_await isolated();
        // Only reached on the actor's executor, so the plain int needs no lock.
        co_return ++value_;
    }

    Task<int> waitThenRead(std::shared_ptr<ResumeOnce<void>> gate) {
        co_await isolated();
        ++value_;
        // The flag goes up before the gate is installed, yet a later increment() has to queue on
        // the same executor, so it cannot run until this call has suspended.
        waiting_ = true;
        co_await withCheckedContinuation<void>(
            "counter gate", [&](CheckedContinuation<void> k) { gate->install(std::move(k)); });
        // Read after the suspension, so increments made by other calls in the meantime are
        // included.
        co_return value_;
    }

    bool isWaiting() const { return waiting_; }

private:
    int value_ = 0;
    // Atomic because the test polls it from the main thread while the executor may be running
    // elsewhere.
    std::atomic<bool> waiting_{false};
};

TEST(Actor, TakesOtherCallsWhileOneOfItsCallsWaits) {
    struct Case {
        const char* name;
        std::shared_ptr<Executor> executor;
    };
    for (const Case& c : {Case{"serial queue", nullptr}, Case{"main thread", MainExecutor::shared()}}) {
        SCOPED_TRACE(c.name);
        Counter counter(c.executor ? c.executor : SerialExecutor::make());
        const auto gate = std::make_shared<ResumeOnce<void>>();
        const auto slow = spawn([&]() -> Task<int> { co_return co_await counter.waitThenRead(gate); });
        ASSERT_TRUE(test::pumpUntil([&] { return counter.isWaiting(); }));
        // The waiting call has already raised the count to 1, so this one returns 2; the waiting
        // call then reads 2 as well.
        EXPECT_EQ(test::runOnMain([&]() -> Task<int> { co_return co_await counter.increment(); }), 2);
        EXPECT_FALSE(slow.isFinished());
        gate->resume();
        EXPECT_EQ(test::runUntilFinished(slow), 2);
    }
}

TEST(Actor, SerialisesCallsFromManyThreadsAndReturnsCallersToTheirExecutor) {
    Counter counter;
    constexpr int callers = 8;
    constexpr int callsEach = 250;
    std::vector<TaskHandle<bool>> handles;
    for (int i = 0; i < callers; ++i) {
        handles.push_back(spawnDetached(TaskPriority::medium, [&counter]() -> Task<bool> {
            for (int n = 0; n < callsEach; ++n) {
                co_await counter.increment();
            }
            co_return !MainExecutor::isMainThread();
        }));
    }
    handles.push_back(spawn([&counter]() -> Task<bool> {
        co_await counter.increment();
        co_return MainExecutor::isMainThread();
    }));
    for (const auto& handle : handles) {
        EXPECT_TRUE(test::runUntilFinished(handle));
    }
    // 8 * 250 = 2000 pooled increments, one from the main-thread task and this final one make
    // 2002.
    EXPECT_EQ(test::runOnMain([&]() -> Task<int> { co_return co_await counter.increment(); }),
              callers * callsEach + 2);
}

} // namespace
