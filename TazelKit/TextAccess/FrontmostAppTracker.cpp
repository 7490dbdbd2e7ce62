/*
 * Remembers the last active application other than this program, so that a command still has a
 * target while this program is in front. The constructor takes the current frontmost application
 * as a first value and then follows activations; queries ask the workspace afresh and use the
 * memory only as a fallback.
 */
#include "TazelKit/TextAccess/FrontmostAppTracker.h"

namespace tazel {

FrontmostAppTracker::FrontmostAppTracker(Workspace& workspace, std::optional<QString> ownBundleID)
    : workspace_(workspace)
    , ownBundleID_(std::move(ownBundleID)) {
    if (AppRef front = workspace_.frontmostApplication(); front && !isSelf(front)) {
        lastOtherApp_ = std::move(front);
    }
    // The token is a member: destroying the tracker removes the handler before `this` dies.
    token_ = workspace_.observeActivation([this](const AppRef& app) {
        if (app && !isSelf(app)) {
            lastOtherApp_ = app;
        }
    });
}

// Dereferences `app`, so callers test it for null first. Without an own bundle identifier only the
// process decides.
bool FrontmostAppTracker::isSelf(const AppRef& app) const {
    if (app->processIdentifier() == workspace_.currentProcessId()) {
        return true;
    }
    if (!ownBundleID_) {
        return false;
    }
    const std::optional<QString> bundle = app->bundleIdentifier();
    return bundle && *bundle == *ownBundleID_;
}

AppRef FrontmostAppTracker::targetApp() const {
    if (AppRef front = workspace_.frontmostApplication(); front && !isSelf(front)) {
        return front;
    }
    if (lastOtherApp_ && !lastOtherApp_->isTerminated()) {
        return lastOtherApp_;
    }
    return nullptr;
}

std::optional<qint32> FrontmostAppTracker::targetPID() const {
    if (const AppRef target = targetApp()) {
        return target->processIdentifier();
    }
    return std::nullopt;
}

} // namespace tazel
