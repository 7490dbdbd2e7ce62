#pragma once

#include "TazelKit/Overlay/DisplayPreferences.h"

namespace tazel::test {

// Display preferences that a test sets by hand. The fields change silently; the setters announce
// the change as the desktop would.
class FakeDisplayPreferences final : public DisplayPreferences {
public:
    bool reduceMotionValue = false;
    bool increasedContrastValue = false;
    bool reduceTransparencyValue = false;
    bool darkAppearanceValue = false;

    bool reduceMotion() const override { return reduceMotionValue; }
    bool increasedContrast() const override { return increasedContrastValue; }
    bool reduceTransparency() const override { return reduceTransparencyValue; }
    bool darkAppearance() const override { return darkAppearanceValue; }

    void setReduceMotion(bool on) {
        reduceMotionValue = on;
        notifyChanged();
    }
    void setIncreasedContrast(bool on) {
        increasedContrastValue = on;
        notifyChanged();
    }
};

} // namespace tazel::test
