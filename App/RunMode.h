#pragma once

#include <QStringList>

namespace tazel {

// How the program was asked to run: on the desktop it was started on (needs the real desktop
// backend), or on the simulated desktop of two demo applications.
enum class RunMode { realDesktop, simulatedDesktop, usage };

// `arguments` without the program name; anything unknown asks for the usage line.
RunMode runModeFor(const QStringList& arguments);

} // namespace tazel
