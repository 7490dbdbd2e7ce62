/*
 * Decides how to run from the arguments and environment it is given, without touching a display
 * itself.
 */
#include "App/Shell/RunMode.h"

namespace tazel {

RunMode runModeFor(const QStringList& arguments) {
    if (arguments.isEmpty()) {
        return RunMode::realDesktop;
    }
    // The whole list must match, so the flag with a second argument, or given twice, leads to the
    // usage line.
    if (arguments == QStringList{QStringLiteral("--simulated-desktop")}) {
        return RunMode::simulatedDesktop;
    }
    return RunMode::usage;
}

std::optional<QString> realDesktopProblem(const QProcessEnvironment& environment) {
    // DISPLAY alone decides, also under Wayland with XWayland. A variable set to nothing counts as
    // unset.
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty()) {
        return std::nullopt;
    }
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
        return QStringLiteral(
            "this Wayland session has no X11 (DISPLAY is not set); Tazel needs X11 or XWayland "
            "to hear keys and place its windows");
    }
    return QStringLiteral("no display (DISPLAY is not set); start Tazel in an X11 session, or run "
                          "`tazel --simulated-desktop`");
}

} // namespace tazel
