#pragma once

#include <memory>

namespace tazel {

// The desktop's accessibility and appearance settings that the overlays and brand controls follow.
// Read at every use, so that a change takes effect at the next fade or paint.
class DisplayPreferences {
public:
    virtual ~DisplayPreferences() = default;

    // Animations should take no time.
    virtual bool reduceMotion() const = 0;
    // Borders and text should stand out more.
    virtual bool increasedContrast() const = 0;
    // Translucent fills should be opaque.
    virtual bool reduceTransparency() const = 0;
    // The desktop draws in its dark scheme (the overlays themselves always draw light).
    virtual bool darkAppearance() const = 0;

    // The settings of the running desktop.
    static std::shared_ptr<DisplayPreferences> system();
};

} // namespace tazel
