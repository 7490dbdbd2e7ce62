/*
 * Maps the argument list to a run mode by exact match, so "--simulated-desktop" with a further
 * argument gives `usage`.
 */
#include "App/RunMode.h"

namespace tazel {

RunMode runModeFor(const QStringList& arguments) {
    if (arguments.isEmpty()) {
        return RunMode::realDesktop;
    }
    if (arguments == QStringList{QStringLiteral("--simulated-desktop")}) {
        return RunMode::simulatedDesktop;
    }
    return RunMode::usage;
}

} // namespace tazel
