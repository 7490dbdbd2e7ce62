#pragma once

#include "Platform/WindowCompositing.h"
#include "TazelKit/Overlay/DisplayPreferences.h"
#include "TazelKit/Overlay/OverlayScheduler.h"
#include "TazelKit/Overlay/ScreenLookup.h"
#include "TazelKit/Overlay/WindowFader.h"

#include <memory>

namespace tazel {

// What an overlay needs of the desktop: its display preferences, screens and pointer, timers and
// window fades, and whether a compositing manager draws its transparency (none: taken to be so).
// Tests replace each with a fake.
struct OverlayEnvironment {
    std::shared_ptr<const DisplayPreferences> preferences;
    std::shared_ptr<const Screens> screens;
    std::shared_ptr<OverlayScheduler> scheduler;
    std::shared_ptr<WindowFader> fader;
    std::shared_ptr<WindowCompositing> compositing = nullptr;

    // The running desktop, through new readers and schedulers on `clock`, with the display's
    // compositing manager as the backend watches it: the composition root asks once and hands the
    // bundle to every overlay.
    static OverlayEnvironment system(Clock& clock, std::shared_ptr<WindowCompositing> compositing = nullptr) {
        return {DisplayPreferences::system(), ScreenLookup::system(), OverlayScheduler::system(clock),
                WindowFader::system(), std::move(compositing)};
    }
};

} // namespace tazel
