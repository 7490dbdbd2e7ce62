#pragma once

#include <optional>

namespace tazel {

// Turns the timed presses and releases of the right Command key into gestures: a double tap (fix),
// a double tap with Shift held (undo), a third quick tap after a fix pair (modes), a press held long
// enough (menu) and a press and release while a menu is on screen (select).
//
// A plain value with no clock and no timers: the owner feeds it every qualifying right-Command
// event with the event's time (seconds since start-up), asks `heldAction` when its hold timer
// fires, and calls `reset` whenever anything else happens on the keyboard or the mouse. Only
// differences of times are compared; times that run backwards never complete a gesture.
class RightCommandTapDetector {
public:
    enum class Action { fix, undo, menu, select, modes };

    // The longest press that still counts as a tap, and the smallest accepted hold duration.
    static constexpr double maximumHold = 0.25;
    // The longest gap from one tap's release to the next tap's press.
    static constexpr double maximumGap = 0.4;
    // The default and fallback hold duration, and the longest press that selects a menu item.
    static constexpr double menuHoldDuration = 1.0;

    RightCommandTapDetector() = default;

    // One press (`isDown`) or release of the right Command key; returns the gesture this event
    // completes. Never returns `menu`.
    std::optional<Action> rightCommand(bool isDown, bool shift, bool menuVisible, double at);

    // Asked when the hold timer fires: `menu` (and a reset) once the open fix press has been held
    // for the effective hold, otherwise nothing and no change.
    std::optional<Action> heldAction(double at);

    // The time at which the open fix press becomes `menu`; absent without an open fix press.
    std::optional<double> menuDeadline() const;

    // Forgets every press and release; the hold duration stays.
    void reset();

    double holdDuration() const { return holdDuration_; }
    void setHoldDuration(double seconds) { holdDuration_ = seconds; }
    // `holdDuration` when it is finite and at least `maximumHold`, otherwise `menuHoldDuration`.
    double effectiveHold() const;

private:
    struct Press {
        double at;
        Action action;
    };

    std::optional<Press> pressed_;
    std::optional<Press> firstRelease_;
    std::optional<double> completedPair_;
    double holdDuration_ = menuHoldDuration;
};

} // namespace tazel
