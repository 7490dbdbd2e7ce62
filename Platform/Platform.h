#pragma once

// The platform interfaces speak one vocabulary on purpose (elements and their attributes,
// observers, key codes, a pasteboard), the one the program's text-access algorithms are written
// in, so those algorithms read line by line the same on every desktop. Each backend (AT-SPI and
// X11, the simulated desktop) translates at its own edge and nothing above this folder knows which
// one runs.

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
