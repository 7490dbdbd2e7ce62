#pragma once

#include "TazelKit/Support/Signal.h"

#include <memory>

namespace tazel {

// The desktop's accessibility and appearance settings that the overlays and brand controls follow.
// Read at every use, so that a change takes effect at the next fade or paint. Views that keep
// running on a setting (an animation loop) also hear `changed`.
class DisplayPreferences {
public:
    DisplayPreferences() = default;
    DisplayPreferences(const DisplayPreferences&) = delete;
    DisplayPreferences& operator=(const DisplayPreferences&) = delete;
    virtual ~DisplayPreferences() = default;

    // Animations should take no time.
    virtual bool reduceMotion() const = 0;
    // Borders and text should stand out more.
    virtual bool increasedContrast() const = 0;
    // Translucent fills should be opaque.
    virtual bool reduceTransparency() const = 0;
    // The desktop draws in its dark scheme (the overlays themselves always draw light).
    virtual bool darkAppearance() const = 0;

    // Fires on the main thread after any of the settings above changed, as soon as the backend
    // learns of it; the readers already give the new values.
    const Signal<>& changed() const { return changed_; }

    // The settings of the running desktop, read by a new reader of its own.
    static std::shared_ptr<DisplayPreferences> system();

protected:
    void notifyChanged() const { changed_.send(); }

private:
    Signal<> changed_;
};

} // namespace tazel
