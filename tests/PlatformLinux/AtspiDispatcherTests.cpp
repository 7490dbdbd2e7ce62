#include "Platform/Linux/AtspiDispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace tazel {

namespace {

// A job that holds the AT-SPI thread until released, as a call into a stopped application does.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;

    void wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return open; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

// The dispatcher runs without an accessibility bus here: only its own thread and time-outs are
// under test.
TEST(AtspiDispatcherTest, ACallThatOutlivesItsTimeoutIsCannotCompleteAndItsPeerAnsweredAtOnce) {
    AtspiDispatcher dispatcher(std::chrono::milliseconds(50));
    Gate gate;

    const AXResult<int> stuck = dispatcher.call<int>("peer", [&] {
        gate.wait();
        return AXResult<int>{AXError::success, 1};
    });
    EXPECT_EQ(stuck.error, AXError::cannotComplete);

    // The same peer is answered without running the job; a queued job of another peer runs once
    // the thread is free again, and results come back.
    bool ran = false;
    const AXResult<int> again = dispatcher.call<int>("peer", [&] {
        ran = true;
        return AXResult<int>{AXError::success, 2};
    });
    EXPECT_EQ(again.error, AXError::cannotComplete);
    EXPECT_FALSE(ran);

    gate.release();
    AXResult<int> other = AXResult<int>::failure(AXError::cannotComplete);
    for (int attempt = 0; attempt < 100 && !other.ok(); ++attempt) {
        other = dispatcher.call<int>("other", [] { return AXResult<int>{AXError::success, 3}; });
    }
    EXPECT_TRUE(other.ok());
    EXPECT_EQ(other.value, 3);
}

// A call that waited its whole time-out in the queue, behind a call into a stopped application,
// never reached its own application: that one is asked again at the next call.
TEST(AtspiDispatcherTest, ACallTimedOutInTheQueueLeavesItsPeerAnswering) {
    AtspiDispatcher dispatcher(std::chrono::milliseconds(50));
    Gate gate;
    EXPECT_EQ(dispatcher
                  .call<int>("stopped",
                             [&] {
                                 gate.wait();
                                 return AXResult<int>{AXError::success, 1};
                             })
                  .error,
              AXError::cannotComplete);

    bool queuedRan = false;
    EXPECT_EQ(dispatcher
                  .call<int>("queued",
                             [&] {
                                 queuedRan = true;
                                 return AXResult<int>{AXError::success, 2};
                             })
                  .error,
              AXError::cannotComplete);
    EXPECT_FALSE(queuedRan);

    gate.release();
    AXResult<int> again = AXResult<int>::failure(AXError::cannotComplete);
    for (int attempt = 0; attempt < 100 && !again.ok(); ++attempt) {
        // Marked unresponsive, it would be answered at once for seconds without its job running.
        again = dispatcher.call<int>("queued", [] { return AXResult<int>{AXError::success, 3}; });
    }
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(again.value, 3);
}

TEST(AtspiDispatcherTest, JobsRunInOrderOnOneThread) {
    AtspiDispatcher dispatcher(std::chrono::seconds(5));
    std::vector<int> order;
    std::thread::id thread;
    for (int i = 0; i < 3; ++i) {
        dispatcher.post([&, i] {
            order.push_back(i);
            thread = std::this_thread::get_id();
        });
    }
    const AXResult<bool> last = dispatcher.call<bool>({}, [&] {
        EXPECT_TRUE(dispatcher.onThread());
        return AXResult<bool>{AXError::success, thread == std::this_thread::get_id()};
    });
    ASSERT_TRUE(last.ok());
    EXPECT_TRUE(last.value);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(dispatcher.onThread());
}

} // namespace

} // namespace tazel
