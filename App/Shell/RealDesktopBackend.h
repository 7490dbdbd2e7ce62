#pragma once

#include "Platform/GlobalShortcuts.h"
#include "Platform/Platform.h"

#include <QString>

#include <memory>

namespace tazel {

class Clock;
class LinuxAccessibility;
class LinuxGlobalShortcuts;
class LinuxKeyboardEvents;
class LinuxPasteboard;
class LinuxScreens;
class LinuxWorkspace;
class UserDefaults;

// The desktop of an X11 session with its accessibility bus, as the program's platform: AT-SPI for
// the fields of other applications, the X server's keys, grabs and idle time, the CLIPBOARD
// selection, EWMH for the workspace. Made after the QApplication (on the xcb platform); outlives
// every user of its services.
class RealDesktopBackend {
public:
    // Everything started, or nothing with `problem` saying in one line what is missing.
    // `defaults` and `clock` outlive the backend.
    static std::unique_ptr<RealDesktopBackend> start(UserDefaults& defaults, Clock& clock, QString& problem);
    ~RealDesktopBackend();

    Platform platform();
    GlobalShortcuts& shortcuts();

private:
    RealDesktopBackend();

    std::unique_ptr<LinuxWorkspace> workspace_;
    std::unique_ptr<LinuxKeyboardEvents> keyboard_;
    std::unique_ptr<LinuxAccessibility> accessibility_;
    std::unique_ptr<LinuxPasteboard> pasteboard_;
    std::unique_ptr<LinuxScreens> screens_;
    std::unique_ptr<LinuxGlobalShortcuts> shortcuts_;
};

} // namespace tazel
