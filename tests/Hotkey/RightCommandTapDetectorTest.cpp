/*
 * Feeds timed key events to a tap detector and checks which gesture comes out, and at which event.
 * Tap gestures appear on a release, while a long hold is asked for through heldAction() against
 * the deadline that menuDeadline() reports. Times are plain numbers passed in by the tests, so
 * nothing waits and the limits can be tested to the microsecond. Events must go to one detector in
 * order, because it remembers the press and the taps before.
 */
#include "TazelKit/Hotkey/RightCommandTapDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tazel {
namespace {

using Action = RightCommandTapDetector::Action;

// Times start at zero so that the differences at the limits (0.65 - 0.25 == 0.4) are exact.
constexpr double base = 0.0;
// Just past a limit: large enough to survive rounding in a double, small enough to show that the
// limit itself still counts.
constexpr double micro = 1e-6;

struct Step {
    bool down;
    double at; // seconds after `base`
    bool shift = false;
    bool menu = false;
    // No value means the event must give nothing; press() leaves it so, which checks that a press
    // by itself yields no gesture.
    std::optional<Action> expected = std::nullopt;
};

Step press(double at, bool shift = false, bool menu = false) {
    return {true, at, shift, menu};
}
// The expected gesture comes before the modifiers so that a plain release can name it alone; shift
// and menu are the state at the release, which may differ from the press.
Step release(double at, std::optional<Action> expected = std::nullopt, bool shift = false,
             bool menu = false) {
    return {false, at, shift, menu, expected};
}

struct Sequence {
    // Becomes the test's name, so GoogleTest needs it unique and made of letters, digits or
    // underscores.
    std::string name;
    std::vector<Step> steps;
};

class TapSequences : public testing::TestWithParam<Sequence> {};

TEST_P(TapSequences, GivesTheGestureAtTheRightEvent) {
    RightCommandTapDetector detector;
    const auto& steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // Checked at each step, not just the last, so a gesture that comes too early fails as
        // well.
        const auto result = detector.rightCommand(step.down, step.shift, step.menu, base + step.at);
        EXPECT_EQ(result, step.expected) << "step " << i;
    }
}

// The limits the rows show: a tap holds for at most 0.25 s, the next press comes at most 0.4 s
// after the last release, and with the menu visible a release up to 1.0 s selects. In
// slowSecondTapStartsANewSequence the press at 0.6 is 0.5 s after the release at 0.1, so that tap
// counts as a first one; the press at 0.9 is 0.2 s after 0.7 and its release completes the fix. A
// pair needs the same shift state throughout.
INSTANTIATE_TEST_SUITE_P(
    Sequences, TapSequences,
    testing::Values(
        Sequence{"doubleTap", {press(0), release(0.1), press(0.3), release(0.4, Action::fix)}},
        Sequence{"holdAndGapExactlyAtTheLimits",
                 {press(0), release(0.25), press(0.65), release(0.9, Action::fix)}},
        Sequence{"firstHoldOneMicrosecondTooLong",
                 {press(0), release(0.25 + micro), press(0.5), release(0.6)}},
        Sequence{"secondHoldOneMicrosecondTooLong",
                 {press(0), release(0.1), press(0.3), release(0.55 + micro)}},
        Sequence{"gapOneMicrosecondTooLong", {press(0), release(0.25), press(0.65 + micro), release(0.7)}},
        Sequence{"gapCountsFromReleaseNotPress",
                 {press(0), release(0.25), press(0.6), release(0.7, Action::fix)}},
        Sequence{"slowSecondTapStartsANewSequence",
                 {press(0), release(0.1), press(0.6), release(0.7), press(0.9), release(1.0, Action::fix)}},
        Sequence{"tripleTapGivesFixThenModes",
                 {press(0), release(0.1), press(0.2), release(0.3, Action::fix), press(0.5),
                  release(0.6, Action::modes)}},
        Sequence{"fourthTapAfterModesStartsAfresh",
                 {press(0), release(0.1), press(0.2), release(0.3, Action::fix), press(0.5),
                  release(0.6, Action::modes), press(0.7), release(0.8), press(0.9),
                  release(1.0, Action::fix)}},
        Sequence{"slowThirdTapIsAFirstTapAgain",
                 {press(0), release(0.1), press(0.2), release(0.3, Action::fix), press(0.75), release(0.8),
                  press(0.9), release(1.0, Action::fix)}},
        Sequence{"shiftDoubleTapUndoes",
                 {press(0, true), release(0.1, std::nullopt, true), press(0.3, true),
                  release(0.4, Action::undo, true)}},
        Sequence{"shiftPairLeavesNoModes",
                 {press(0, true), release(0.1, std::nullopt, true), press(0.2, true),
                  release(0.3, Action::undo, true), press(0.4), release(0.5)}},
        Sequence{"shiftOnlyOnTheFirstTap",
                 {press(0, true), release(0.1, std::nullopt, true), press(0.3), release(0.4)}},
        Sequence{"shiftAtTheThirdPressDropsThePair",
                 {press(0), release(0.1), press(0.2), release(0.3, Action::fix), press(0.4, true),
                  release(0.5, std::nullopt, true)}},
        Sequence{"shiftReleasedWithinOneTap", {press(0, true), release(0.1), press(0.2), release(0.3)}},
        Sequence{"menuVisibleSelectsWithinOneSecond",
                 {press(0, false, true), release(1.0, Action::select, false, true)}},
        Sequence{"menuVisibleTooLongSelectsNothing",
                 {press(0, false, true), release(1.0 + micro, std::nullopt, false, true)}},
        Sequence{
            "menuAppearsBetweenTheTaps",
            {press(0), release(0.1), press(0.2, false, true), release(0.3, Action::select, false, true)}},
        Sequence{"secondPressWithoutReleaseIsIgnored",
                 {press(0), press(0.1), release(0.2), press(0.3), release(0.4, Action::fix)}},
        Sequence{"releaseWithoutPressIsIgnored",
                 {release(0), press(0.1), release(0.2), press(0.3), release(0.4, Action::fix)}},
        Sequence{"timeRunningBackwardsCompletesNothing",
                 {press(0), release(0.1), press(0.05), release(0.15)}},
        Sequence{"releaseBeforeItsPress", {press(1.0), release(0.9), press(1.1), release(1.2)}}),
    [](const auto& info) { return info.param.name; });

TEST(RightCommandTapDetector, NonFiniteTimeResetsEverything) {
    RightCommandTapDetector detector;
    detector.rightCommand(true, false, false, base);
    detector.rightCommand(false, false, false, base + 0.1);
    // Without the reset, the tap from 0.2 to 0.3 would follow the first by 0.1 s and give a fix.
    detector.rightCommand(true, false, false, std::numeric_limits<double>::quiet_NaN());
    detector.rightCommand(true, false, false, base + 0.2);
    EXPECT_EQ(detector.rightCommand(false, false, false, base + 0.3), std::nullopt);
}

TEST(RightCommandTapDetector, HoldBecomesMenuOnceAndTheReleaseGivesNothing) {
    RightCommandTapDetector detector;
    detector.setHoldDuration(0.3);
    detector.rightCommand(true, false, false, base);
    EXPECT_EQ(detector.menuDeadline(), base + 0.3);
    EXPECT_EQ(detector.heldAction(base + 0.29), std::nullopt);
    // The deadline counts as reached at exactly 0.3; handing out the menu clears it, which leaves
    // nothing further to wait for.
    EXPECT_EQ(detector.heldAction(base + 0.3), Action::menu);
    EXPECT_EQ(detector.menuDeadline(), std::nullopt);
    EXPECT_EQ(detector.rightCommand(false, false, false, base + 0.35), std::nullopt);
}

TEST(RightCommandTapDetector, OutOfRangeHoldDurationsFallBackToOneSecond) {
    // One value too short and two that are not finite; 0.3 and 0.5 are accepted by the other
    // tests.
    for (const double hold :
         {0.1, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        RightCommandTapDetector detector;
        detector.setHoldDuration(hold);
        detector.rightCommand(true, false, false, base);
        EXPECT_EQ(detector.menuDeadline(), base + 1.0) << hold;
        EXPECT_EQ(detector.heldAction(base + 0.99), std::nullopt) << hold;
        EXPECT_EQ(detector.heldAction(base + 1.0), Action::menu) << hold;
    }
}

TEST(RightCommandTapDetector, OnlyAFixPressCanBecomeMenu) {
    // Shift alone, then a visible menu alone: either one keeps the press from getting a deadline,
    // even 5 s later.
    for (const auto& [shift, menu] : {std::pair{true, false}, std::pair{false, true}}) {
        RightCommandTapDetector detector;
        detector.rightCommand(true, shift, menu, base);
        EXPECT_EQ(detector.menuDeadline(), std::nullopt);
        EXPECT_EQ(detector.heldAction(base + 5), std::nullopt);
    }
    RightCommandTapDetector idle;
    EXPECT_EQ(idle.heldAction(base), std::nullopt);
}

TEST(RightCommandTapDetector, ResetKeepsTheHoldDurationAndForgetsThePair) {
    RightCommandTapDetector detector;
    detector.setHoldDuration(0.5);
    detector.rightCommand(true, false, false, base);
    detector.rightCommand(false, false, false, base + 0.1);
    detector.reset();
    // This tap starts 0.1 s after the earlier release and would give a fix if reset() had kept the
    // first tap.
    detector.rightCommand(true, false, false, base + 0.2);
    EXPECT_EQ(detector.rightCommand(false, false, false, base + 0.3), std::nullopt);
    EXPECT_EQ(detector.holdDuration(), 0.5);
}

} // namespace
} // namespace tazel
