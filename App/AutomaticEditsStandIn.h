#pragma once

#include "TazelKit/Support/Subscription.h"

#include <QString>

#include <memory>
#include <optional>

namespace tazel {

class AppPolicyStore;
class AutomaticEditEngine;

// Takes the automatic-edit coordinator's place in the program until the coordinator is built: it
// is told what the coordinator is told and answers as a coordinator that never decides (no
// decision task runs, its focus watcher never starts). It keeps what a coordinator keeps of the
// engine: its remembered contexts are forgotten whenever the application policies change. It
// remembers the last cancellation and the watcher's editing flag, which is all the other writers
// tell it. Main thread only.
class AutomaticEditsStandIn {
public:
    // `policies` outlives the stand-in.
    AutomaticEditsStandIn(std::shared_ptr<AutomaticEditEngine> engine, AppPolicyStore& policies);

    // Cancels a running decision (there is none), forgets the captured field and hides the HUD.
    void cancel(const QString& reason) { lastCancellation_ = reason; }
    // Whether a decision runs.
    bool hasTask() const { return false; }
    // The focus watcher: whether a program write is under way, and the end of one.
    void setApplyingEdit(bool applying) { applyingEdit_ = applying; }
    void didApplyEdit() { ++editsApplied_; }
    // Stops the focus watcher and starts it again while the coordinator is enabled (never).
    void restartWatcher() {}

    const std::shared_ptr<AutomaticEditEngine>& engine() const { return engine_; }
    const std::optional<QString>& lastCancellation() const { return lastCancellation_; }
    bool isApplyingEdit() const { return applyingEdit_; }
    int editsApplied() const { return editsApplied_; }

private:
    std::shared_ptr<AutomaticEditEngine> engine_;
    Subscription policyChanges_;
    std::optional<QString> lastCancellation_;
    bool applyingEdit_ = false;
    int editsApplied_ = 0;
};

} // namespace tazel
