#pragma once

#include "Platform/Workspace.h"

#include <QString>

#include <optional>

namespace tazel {

// Follows application activation and answers which application a command is meant for: the
// frontmost one, or, while this program is frontmost (its menu, settings or panels), the last
// other application that was. Main thread only.
class FrontmostAppTracker {
public:
    FrontmostAppTracker(Workspace& workspace, std::optional<QString> ownBundleID);

    AppRef targetApp() const;
    std::optional<qint32> targetPID() const;
    AppRef lastOtherApp() const { return lastOtherApp_; }

private:
    // This program: its own process, or any process with its bundle identifier.
    bool isSelf(const AppRef& app) const;

    Workspace& workspace_;
    AppRef lastOtherApp_;
    const std::optional<QString> ownBundleID_;
    ObservationTokenPtr token_;
};

} // namespace tazel
