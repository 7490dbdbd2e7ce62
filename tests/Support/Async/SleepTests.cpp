/*
 * Checks sleeping tasks and the clocks beneath them. Most tests use a virtual clock that moves
 * only when told to: a task goes to sleep when the main loop is pumped, advancing the clock fires
 * its timer, and another pump lets the task continue. Uptime and continuous time are separate time
 * lines, and only the second moves while the machine sleeps. The remaining tests cover the
 * conversion from seconds and the real system clock.
 */
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Support/Async/SystemClock.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/AsyncTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

using namespace tazel;
using namespace std::chrono_literals;

namespace {

struct SleepTest : ::testing::Test {
    VirtualClock clock;
};

TEST_F(SleepTest, ACancelledSleepThrowsAtOnceWithoutTimePassing) {
    struct Case {
        const char* name;
        bool cancelBeforeSleeping;
    };
    for (const Case& c : {Case{"cancelled before", true}, Case{"cancelled while sleeping", false}}) {
        SCOPED_TRACE(c.name);
        const Duration before = clock.uptime();
        bool started = false;
        const auto handle = spawn([&]() -> Task<void> {
            started = true;
            co_await sleepFor(clock, 60s);
        });
        if (c.cancelBeforeSleeping) {
            // The task is still queued, so it begins already cancelled; its body runs all the
            // same, as the check of `started` shows.
            handle.cancel();
        }
        test::pumpMainLoop();
        EXPECT_TRUE(started);
        // In the first case this is a repeated cancel, which changes nothing; in the second it
        // interrupts the sleep.
        handle.cancel();
        test::pumpMainLoop();
        EXPECT_TRUE(handle.isFinished());
        EXPECT_THROW(handle.result(), CancellationError);
        // A cancelled sleep must take its timer off the clock rather than leave it to fire a
        // minute later.
        EXPECT_EQ(clock.pendingTimers(), 0u);
        EXPECT_EQ(clock.uptime(), before);
    }
}

// A clock that fails the test when anything reads it or schedules on it.
class UntouchableClock final : public Clock {
public:
    // The overrides record a failure and still return a value, so the test runs on and reports
    // each forbidden use.
    Duration now(ClockKind) const override {
        ADD_FAILURE() << "the clock was read";
        return {};
    }
    std::chrono::system_clock::time_point wallNow() const override {
        ADD_FAILURE() << "the wall clock was read";
        return {};
    }
    std::unique_ptr<ClockTimer> schedule(ClockKind, Duration, std::function<void()>) override {
        ADD_FAILURE() << "a timer was scheduled";
        return nullptr;
    }
};

TEST(Sleep, ATaskCancelledBeforeItSleepsNeverTouchesTheClock) {
    UntouchableClock clock;
    const auto handle = spawn([&clock]() -> Task<void> {
        co_await resumeOnMain();
        co_await sleepFor(clock, 1s);
    });
    // Comes before the first pump, so the task is already cancelled when its body starts.
    handle.cancel();
    test::pumpMainLoop();
    ASSERT_TRUE(handle.isFinished());
    EXPECT_THROW(handle.result(), CancellationError);
}

TEST_F(SleepTest, SleepersWakeAtTheirDeadlinesInOrder) {
    std::vector<int> woken;
    std::vector<TaskHandle<void>> sleepers;
    // Started out of order, so that waking in order of start would be noticed.
    for (const int seconds : {60, 5, 30}) {
        sleepers.push_back(spawn([this, &woken, seconds]() -> Task<void> {
            co_await sleepFor(clock, std::chrono::seconds(seconds));
            woken.push_back(seconds);
        }));
    }
    // The tasks have to run up to their sleeps before the clock moves, as each deadline counts
    // from the moment the sleep begins.
    test::pumpMainLoop();
    // One millisecond short of the longest sleep: 5 and 30 are due, 60 is not.
    clock.advance(59'999ms);
    test::pumpMainLoop();
    EXPECT_EQ(woken, (std::vector<int>{5, 30}));
    clock.advance(1ms);
    test::pumpMainLoop();
    EXPECT_EQ(woken, (std::vector<int>{5, 30, 60}));
}

TEST_F(SleepTest, OnlyTheContinuousClockCountsTheMachinesSleep) {
    std::vector<ClockKind> woken;
    for (const ClockKind kind : {ClockKind::uptime, ClockKind::continuous}) {
        (void)spawn([this, &woken, kind]() -> Task<void> {
            co_await sleepFor(clock, 30s, kind);
            woken.push_back(kind);
        });
    }
    test::pumpMainLoop();
    // Continuous time moves on by 45 s, past the 30 s deadline, while uptime stands still, so only
    // one sleeper wakes.
    clock.sleepMachine(45s);
    test::pumpMainLoop();
    EXPECT_EQ(woken, std::vector<ClockKind>{ClockKind::continuous});
    clock.advance(30s);
    test::pumpMainLoop();
    EXPECT_EQ(woken, (std::vector<ClockKind>{ClockKind::continuous, ClockKind::uptime}));
}

TEST_F(SleepTest, TimersSeeTheClockAtTheirDeadlineAndMayScheduleMore) {
    const Duration start = clock.uptime();
    std::vector<Duration> firedAt;
    std::vector<std::unique_ptr<ClockTimer>> timers;
    timers.push_back(clock.schedule(ClockKind::uptime, start + 10s, [&] {
        firedAt.push_back(clock.uptime() - start);
        // Scheduled while the clock is in the middle of advancing. It reads start + 10 s at this
        // point, not the end of the advance, so the new timer is due at 15 s and fires within the
        // same call.
        timers.push_back(clock.schedule(ClockKind::uptime, clock.uptime() + 5s,
                                        [&] { firedAt.push_back(clock.uptime() - start); }));
    }));
    timers.push_back(
        clock.schedule(ClockKind::uptime, start + 30s, [&] { firedAt.push_back(clock.uptime() - start); }));
    // The -1 s entry would give this timer away if it fired in spite of being cancelled.
    auto cancelled = clock.schedule(ClockKind::uptime, start + 20s, [&] { firedAt.push_back(-1s); });
    cancelled->cancel();
    clock.advance(1min);
    EXPECT_EQ(firedAt, (std::vector<Duration>{10s, 15s, 30s}));
    EXPECT_EQ(clock.uptime() - start, 1min);
}

TEST_F(SleepTest, VirtualReadingsFollowAdvanceAndMachineSleep) {
    const Duration uptime = clock.uptime();
    const Duration continuous = clock.continuousTime();
    const auto wall = clock.wallNow();
    clock.advance(10s);
    clock.sleepMachine(20s);
    // 10 s awake and 20 s asleep: uptime gains 10 s, while continuous and wall time gain 30 s.
    EXPECT_EQ(clock.uptime() - uptime, 10s);
    EXPECT_EQ(clock.continuousTime() - continuous, 30s);
    EXPECT_EQ(clock.wallNow() - wall, 30s);
    EXPECT_DOUBLE_EQ(clock.uptimeSeconds(), secondsFromDuration(uptime + 10s));
}

TEST(Clock, SecondsConvertToDurationsSaturating) {
    struct Case {
        double seconds;
        Duration expected;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // NaN becomes zero, and values too large for a Duration, infinite or not, stop at its limits
    // instead of overflowing.
    for (const Case& c :
         {Case{0.5, 500ms}, Case{-2, -2s}, Case{std::nan(""), 0s}, Case{infinity, Duration::max()},
          Case{-infinity, Duration::min()}, Case{1e300, Duration::max()}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(durationFromSeconds(c.seconds), c.expected);
    }
}

TEST(Clock, TheSystemClockFiresDueTimersAndCountsBothTimeLines) {
    SystemClock clock;
    EXPECT_GE(clock.continuousTime(), clock.uptime());
    std::atomic<int> fired{0};
    // The deadline has already passed when the timer is scheduled, so it is due at once.
    const auto due = clock.schedule(ClockKind::continuous, clock.continuousTime() - 1s, [&] { ++fired; });
    // Adds 100 so that a wrong firing would stand out from a repeated firing of the first timer.
    const auto later = clock.schedule(ClockKind::uptime, clock.uptime() + 1h, [&] { fired += 100; });
    EXPECT_TRUE(test::pumpUntil([&] { return fired.load() > 0; }));
    EXPECT_EQ(fired.load(), 1);
}

TEST(VirtualClock, TellsHowFarTheEarliestTimerOfEitherTimeLineIs) {
    VirtualClock clock;
    EXPECT_EQ(clock.untilNextTimer(), std::nullopt);
    const auto uptime = clock.schedule(ClockKind::uptime, clock.uptime() + 3s, [] {});
    const auto continuous = clock.schedule(ClockKind::continuous, clock.continuousTime() + 2s, [] {});
    // The nearer of 3 s on uptime and 2 s on continuous time.
    EXPECT_EQ(clock.untilNextTimer(), Duration(2s));
    clock.sleepMachine(5s); // fires the continuous timer; uptime stands still
    EXPECT_EQ(clock.untilNextTimer(), Duration(3s));
    clock.advance(3s);
    EXPECT_EQ(clock.untilNextTimer(), std::nullopt);
}

} // namespace
