#pragma once

#include "Platform/WindowCompositing.h"

namespace tazel {

// A compositing manager that runs or not as the test says (running at first), telling the
// observers at each change.
class SimulatedWindowCompositing final : public WindowCompositing {
public:
    explicit SimulatedWindowCompositing(bool active = true) : active_(active) {}

    bool isActive() const override { return active_; }

    // Starts (true) or stops (false) the compositing manager.
    void setActive(bool active) {
        if (active != active_) {
            active_ = active;
            notifyChanged(active);
        }
    }

private:
    bool active_;
};

} // namespace tazel
