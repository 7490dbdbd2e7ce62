/*
 * Drives a press amount between 0 and 1 with a Qt animation. Each animation value is stored first
 * and then reported, so `onChange` already sees the new amount.
 */
#include "TazelKit/Overlay/PressEasing.h"

#include "TazelKit/Overlay/DisplayPreferences.h"

#include <QEasingCurve>

namespace tazel {

// `onChange` is called unchecked and must hold a function. The connection captures `this`, and
// ends when the animation member is destroyed.
PressEasing::PressEasing(int durationMilliseconds, std::shared_ptr<const DisplayPreferences> preferences,
                         std::function<void()> onChange)
    : durationMilliseconds_(durationMilliseconds)
    , preferences_(std::move(preferences))
    , onChange_(std::move(onChange)) {
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, [this](const QVariant& value) {
        amount_ = value.toDouble();
        onChange_();
    });
}

void PressEasing::setDown(bool down) {
    const double target = down ? 1.0 : 0.0;
    // Stopped before the branch, as a running animation would otherwise overwrite the amount set
    // at once.
    animation_.stop();
    if (preferences_->reduceMotion()) {
        amount_ = target;
        onChange_();
        return;
    }
    animation_.setDuration(durationMilliseconds_);
    // Starting from the current amount avoids a jump: a release at 0.6 runs from 0.6 to 0, over
    // the full duration.
    animation_.setStartValue(amount_);
    animation_.setEndValue(target);
    animation_.start();
}

} // namespace tazel
