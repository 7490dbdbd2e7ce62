/*
 * Checks on a virtual clock that a new request replaces the pending one, and that cancelling or
 * destroying the debouncer drops it. The actions append numbers to a shared list, and the tests
 * move the clock and pump the main loop to see which numbers arrive.
 */
#include "TazelKit/Focus/Debouncer.h"

#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/AsyncTesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace tazel {
namespace {

class DebouncerTest : public testing::Test {
protected:
    VirtualClock clock;
    std::vector<int> ran;

    // The first pump runs what is already queued before time moves; the second runs what the new
    // time has made due.
    void wait(double seconds) {
        test::pumpMainLoop();
        clock.advance(durationFromSeconds(seconds));
        test::pumpMainLoop();
    }
};

TEST_F(DebouncerTest, OnlyTheLastRequestRunsADelayAfterIt) {
    Debouncer debouncer(clock, 0.25);
    debouncer.schedule([this] { ran.push_back(1); });
    wait(0.1);
    debouncer.schedule([this] { ran.push_back(2); });
    // The second request came at 0.1 s and is due at 0.35 s. At 0.34 s the first one's 0.25 s are
    // long over, yet nothing has run.
    wait(0.24);
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(debouncer.isPending());
    wait(0.01);
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_FALSE(debouncer.isPending());
    wait(1.0);
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST_F(DebouncerTest, CancelStopsThePendingActionAndALaterScheduleWorks) {
    Debouncer debouncer(clock, 0.25);
    debouncer.schedule([this] { ran.push_back(1); });
    wait(0.1);
    debouncer.cancel();
    wait(1.0);
    EXPECT_TRUE(ran.empty());
    debouncer.schedule([this] { ran.push_back(2); });
    wait(0.25);
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST_F(DebouncerTest, ZeroDelayRunsOnALaterTurnOfTheMainLoop) {
    Debouncer debouncer(clock, 0);
    debouncer.schedule([this] { ran.push_back(1); });
    EXPECT_TRUE(ran.empty());
    test::pumpMainLoop();
    EXPECT_EQ(ran, std::vector<int>{1});
}

TEST_F(DebouncerTest, ADestroyedDebouncerNeverRunsItsAction) {
    {
        Debouncer debouncer(clock, 0.25);
        debouncer.schedule([this] { ran.push_back(1); });
        wait(0.1);
    }
    wait(1.0);
    EXPECT_TRUE(ran.empty());
}

} // namespace
} // namespace tazel
