#pragma once

#include <QVariantAnimation>

#include <functional>
#include <memory>

namespace tazel {

class DisplayPreferences;

// How far a button is pressed in, from 0 (up) to 1 (fully down), eased out over a short duration
// when the press changes, or at once when the desktop asks to reduce motion. `onChange` runs on
// every step (the owner repaints there).
class PressEasing final {
public:
    PressEasing(int durationMilliseconds, std::shared_ptr<const DisplayPreferences> preferences,
                std::function<void()> onChange);

    PressEasing(const PressEasing&) = delete;
    PressEasing& operator=(const PressEasing&) = delete;

    void setDown(bool down);
    double amount() const { return amount_; }

private:
    int durationMilliseconds_;
    std::shared_ptr<const DisplayPreferences> preferences_;
    std::function<void()> onChange_;
    double amount_ = 0;
    QVariantAnimation animation_;
};

} // namespace tazel
