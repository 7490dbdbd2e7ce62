#pragma once

#include "Platform/Accessibility.h"
#include "Platform/KeyboardEvents.h"
#include "Platform/Pasteboard.h"
#include "Platform/Screens.h"
#include "Platform/Workspace.h"

namespace tazel {

// The window system the program runs on, as one set of services. The composition root fills it
// with a backend (the simulated desktop in tests) and hands it, or single members, to the objects
// that need them. The backend outlives every user.
struct Platform {
    Accessibility& accessibility;
    KeyboardEvents& keyboard;
    Pasteboard& pasteboard;
    Workspace& workspace;
    Screens& screens;
};

} // namespace tazel
