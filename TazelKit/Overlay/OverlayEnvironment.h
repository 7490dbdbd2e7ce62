#pragma once

#include "TazelKit/Overlay/DisplayPreferences.h"
#include "TazelKit/Overlay/OverlayScheduler.h"
#include "TazelKit/Overlay/ScreenLookup.h"
#include "TazelKit/Overlay/WindowFader.h"

#include <memory>

namespace tazel {

// What an overlay needs of the desktop: its display preferences, screens and pointer, timers and
// window fades. Tests replace each with a fake.
struct OverlayEnvironment {
    std::shared_ptr<const DisplayPreferences> preferences;
    std::shared_ptr<const Screens> screens;
    std::shared_ptr<OverlayScheduler> scheduler;
    std::shared_ptr<WindowFader> fader;

    // The running desktop, through new readers and schedulers on `clock`: the composition root asks
    // once and hands the bundle to every overlay.
    static OverlayEnvironment system(Clock& clock) {
        return {DisplayPreferences::system(), ScreenLookup::system(), OverlayScheduler::system(clock),
                WindowFader::system()};
    }
};

} // namespace tazel
