#pragma once

#include "Platform/RunningApplication.h"

#include <QString>

namespace tazel {

// The keys an application takes for copy and paste, which the clipboard road posts.
enum class ClipboardKeys {
    control,      // Ctrl+C and Ctrl+V
    controlShift, // Ctrl+Shift+C and Ctrl+Shift+V: most terminals, where Ctrl+C interrupts
    none,         // a terminal with no copy key (xterm): the clipboard road cannot be taken
};

// The copy and paste keys of the application with this identifier.
ClipboardKeys clipboardKeys(const QString& identifier);
// The same for a running application (Ctrl+C and Ctrl+V when absent or without an identifier).
ClipboardKeys clipboardKeys(const AppRef& app);

} // namespace tazel
