/*
 * Finds a running application by process identifier, skipping null entries and ones already
 * terminated.
 */
#include "Platform/Workspace.h"

namespace tazel {

AppRef Workspace::runningApplication(qint32 pid) const {
    for (const AppRef& app : runningApplications()) {
        if (app && app->processIdentifier() == pid && !app->isTerminated()) {
            return app;
        }
    }
    return nullptr;
}

} // namespace tazel
