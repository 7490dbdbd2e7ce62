#pragma once

#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

namespace tazel {

// How the program was asked to run: on the desktop it was started on (needs the real desktop
// backend), or on the simulated desktop of two demo applications.
enum class RunMode { realDesktop, simulatedDesktop, usage };

// `arguments` without the program name; anything unknown asks for the usage line.
RunMode runModeFor(const QStringList& arguments);

// What keeps the program off the real desktop of this environment, in one line: no display, or
// Wayland without X11. Nothing when an X11 display is named.
std::optional<QString> realDesktopProblem(const QProcessEnvironment& environment);

} // namespace tazel
