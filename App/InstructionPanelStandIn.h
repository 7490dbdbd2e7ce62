#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace tazel {

class ActivityLock;
class AutomaticEditEngine;
class InstructionProvider;

// Takes the instruction panel's place in the program until the panel is built: it is asked what
// the panel is asked and answers as a panel whose service cannot be reached. Its trigger check
// refuses in the panel's order (busy, then not allowed), and past the check it refuses too, so no
// field is ever captured, no target is ever open and nothing is written. Main thread only.
class InstructionPanelStandIn {
public:
    // `activity` outlives the stand-in; the provider and the engine are the ones the panel shares.
    InstructionPanelStandIn(ActivityLock& activity, std::shared_ptr<InstructionProvider> provider,
                            std::shared_ptr<AutomaticEditEngine> engine);

    // Asked before a trigger: whether the panel may open.
    std::function<bool()> allowed;
    // Called when a quick fix finds nothing to write.
    std::function<void()> onNothingFound;
    // Called when a manual edit of the panel starts or ends.
    std::function<void(bool)> onBusyChanged;

    // Whether a field is captured, and whether the panel is open over it.
    bool hasTarget() const { return false; }
    bool isOpen() const { return false; }

    void show();
    void quickFix();
    void submit();
    void cancelQuickFix() {}
    void dismiss(bool /*restore*/) {}

    const std::shared_ptr<AutomaticEditEngine>& engine() const { return engine_; }

private:
    void refuse(const char* trigger) const;

    ActivityLock& activity_;
    std::shared_ptr<InstructionProvider> provider_;
    std::shared_ptr<AutomaticEditEngine> engine_;
};

} // namespace tazel
