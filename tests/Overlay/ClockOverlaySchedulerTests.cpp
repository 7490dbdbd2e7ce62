/*
 * Checks that overlay steps run at the right moment on a clock moved by hand, without real
 * waiting. A step that falls due is not run by the clock itself but queued for the main loop, so a
 * test moves the clock and then pumps the loop. The returned handle controls the step: cancelling
 * or dropping it stops a step that has not run yet.
 */
#include "TazelKit/Overlay/ClockOverlayScheduler.h"
#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/AsyncTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace tazel {
namespace {

using namespace std::chrono_literals;

// The scheduler is built on the clock, so the clock has to be declared first. The armed steps
// capture `this`, so the desk must stay in place while one is pending.
struct ClockDesk {
    VirtualClock clock;
    ClockOverlayScheduler scheduler{clock};
    int runs = 0;
    bool ranOnMain = false;

    std::unique_ptr<OverlayScheduler::Pending> arm(double seconds) {
        return scheduler.after(seconds, [this] {
            ++runs;
            ranOnMain = MainExecutor::isMainThread();
        });
    }
    void advance(Duration step) {
        clock.advance(step);
        test::pumpMainLoop();
    }
};

TEST(ClockOverlayScheduler, RunsAStepOnceWhenTheClockReachesItsDelay) {
    struct Case {
        const char* name;
        double delay;
        Duration before; // moved first: nothing may have run yet
        Duration after;  // then moved further: the step has run exactly `runs` times
        int runs;
    };
    // The pairs meet the delay exactly: 1599 ms + 1 ms is 1.6 s, so a step that ran a millisecond
    // early or late would fail. A negative `before` skips the first check, because a zero delay is
    // already due when the loop is first pumped.
    const Case cases[] = {
        {"due after its delay", 1.6, 1599ms, 1ms, 1},
        {"half a second", 0.5, 499ms, 1ms, 1},
        {"long past due runs once", 0.7, 0ms, 10s, 1},
        {"zero runs on the next turn of the loop", 0, -1ms, 0ms, 1},
        {"negative counts as zero", -3, -1ms, 0ms, 1},
        {"infinite never", std::numeric_limits<double>::infinity(), 0ms, 1000h, 0},
        {"not a number never", std::nan(""), 0ms, 1000h, 0},
    };
    for (const auto& c : cases) {
        ClockDesk desk;
        // The handle has to be kept in a variable, since dropping it would cancel the step.
        const auto pending = desk.arm(c.delay);
        if (c.before >= 0ms) {
            desk.advance(c.before);
            EXPECT_EQ(desk.runs, 0) << c.name;
        }
        desk.advance(c.after);
        EXPECT_EQ(desk.runs, c.runs) << c.name;
        if (c.runs > 0) {
            EXPECT_TRUE(desk.ranOnMain) << c.name;
        }
    }
}

TEST(ClockOverlayScheduler, ACancelledOrDroppedStepNeverRuns) {
    for (const bool drop : {false, true}) {
        ClockDesk desk;
        auto pending = desk.arm(1.0);
        desk.advance(500ms);
        if (drop) {
            pending.reset();
        } else {
            pending->cancel();
        }
        desk.advance(5s);
        EXPECT_EQ(desk.runs, 0) << (drop ? "dropped" : "cancelled");
    }
}

TEST(ClockOverlayScheduler, AStepThatFellDueIsStoppedByACancelBeforeTheLoopRunsIt) {
    ClockDesk desk;
    auto pending = desk.arm(1.0);
    desk.clock.advance(2s); // due: the step waits in the main loop's queue
    pending->cancel();
    test::pumpMainLoop();
    EXPECT_EQ(desk.runs, 0);
}

TEST(ClockOverlayScheduler, AStepMayDropItsOwnHandle) {
    ClockDesk desk;
    std::unique_ptr<OverlayScheduler::Pending> pending;
    int runs = 0;
    pending = desk.scheduler.after(0.2, [&] {
        ++runs;
        // The step destroys its own handle while it is still running, so the scheduler may not
        // rely on that handle once the step has started.
        pending.reset();
    });
    desk.advance(1s);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(pending, nullptr);
}

TEST(ClockOverlayScheduler, TheSystemSchedulerStepsOnTheClockItIsGiven) {
    VirtualClock clock;
    int runs = 0;
    // The test holds on to the handle alone and not to the scheduler it came from.
    const auto pending = OverlayScheduler::system(clock)->after(0.7, [&] { ++runs; });
    clock.advance(699ms);
    test::pumpMainLoop();
    EXPECT_EQ(runs, 0);
    clock.advance(1ms);
    test::pumpMainLoop();
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace tazel
