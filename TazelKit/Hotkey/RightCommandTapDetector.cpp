/*
 * Recognises gestures from three remembered items: the open press, the release of a first tap and
 * the release that completed a fix pair. A press drops remembered taps that are too old or of
 * another action, and the release then checks hold length and gap before it completes anything.
 * heldAction ends a press the other way, by time alone.
 */
#include "TazelKit/Hotkey/RightCommandTapDetector.h"

#include <cmath>

namespace tazel {

namespace {

using Action = RightCommandTapDetector::Action;

Action actionOf(bool shift, bool menuVisible) {
    if (shift) {
        return Action::undo;
    }
    return menuVisible ? Action::select : Action::fix;
}

// Whether `later` follows `earlier` by no more than `limit` seconds (never when time ran backwards).
bool within(double earlier, double later, double limit) {
    return earlier <= later && later - earlier <= limit;
}

} // namespace

std::optional<Action> RightCommandTapDetector::rightCommand(bool isDown, bool shift, bool menuVisible,
                                                            double at) {
    if (!std::isfinite(at)) {
        reset();
        return std::nullopt;
    }
    const Action action = actionOf(shift, menuVisible);

    if (isDown) {
        // The first press keeps its time, so a repeated press event does not restart the hold.
        if (pressed_) {
            return std::nullopt; // a second press without a release
        }
        if (!(action == Action::fix && completedPair_ && within(*completedPair_, at, maximumGap))) {
            completedPair_.reset();
        }
        if (!(firstRelease_ && firstRelease_->action == action &&
              within(firstRelease_->at, at, maximumGap))) {
            firstRelease_.reset();
        }
        pressed_ = Press{at, action};
        return std::nullopt;
    }

    if (!pressed_) {
        return std::nullopt;
    }
    const Press press = *pressed_;
    pressed_.reset();
    const double held = at - press.at;

    const auto forgetSequence = [this] {
        firstRelease_.reset();
        completedPair_.reset();
    };

    // Shift or the menu's visibility changed between press and release, or time ran backwards.
    if (press.action != action || press.at > at) {
        forgetSequence();
        return std::nullopt;
    }
    // Comes before the tap limit, since a selecting press may last up to 1.0 second and needs no
    // second tap.
    if (action == Action::select) {
        forgetSequence();
        return held <= menuHoldDuration ? std::optional(Action::select) : std::nullopt;
    }
    if (held > maximumHold) {
        forgetSequence();
        return std::nullopt;
    }
    if (action == Action::fix && completedPair_ && within(*completedPair_, press.at, maximumGap)) {
        forgetSequence();
        return Action::modes;
    }
    // Presses at 10.0 and 10.3 with releases at 10.1 and 10.4 give fix at 10.4. A third tap from
    // 10.6 to 10.7 then gives modes, so fix has already been reported by then.
    if (firstRelease_ && firstRelease_->action == action && within(firstRelease_->at, press.at, maximumGap)) {
        forgetSequence();
        if (action == Action::fix) {
            completedPair_ = at;
        }
        return action;
    }
    firstRelease_ = Press{at, action};
    return std::nullopt;
}

std::optional<Action> RightCommandTapDetector::heldAction(double at) {
    const auto deadline = menuDeadline();
    if (!std::isfinite(at) || !deadline || at < *deadline) {
        return std::nullopt;
    }
    reset();
    return Action::menu;
}

std::optional<double> RightCommandTapDetector::menuDeadline() const {
    if (!pressed_ || pressed_->action != Action::fix) {
        return std::nullopt;
    }
    return pressed_->at + effectiveHold();
}

void RightCommandTapDetector::reset() {
    pressed_.reset();
    firstRelease_.reset();
    completedPair_.reset();
}

double RightCommandTapDetector::effectiveHold() const {
    // A hold shorter than the tap limit would let one press be both tap and menu; a setting of 0.2
    // therefore yields 1.0.
    return std::isfinite(holdDuration_) && holdDuration_ >= maximumHold ? holdDuration_ : menuHoldDuration;
}

} // namespace tazel
