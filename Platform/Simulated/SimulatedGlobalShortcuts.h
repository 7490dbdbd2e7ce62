#pragma once

#include "Platform/StoredGlobalShortcuts.h"

namespace tazel {

// Global shortcuts kept in a user-defaults store, pressed by hand in tests.
class SimulatedGlobalShortcuts : public StoredGlobalShortcuts {
public:
    using StoredGlobalShortcuts::StoredGlobalShortcuts;

    // The user presses and releases a key combination: the handlers of every enabled name whose
    // shortcut it is run (key down, then key up). Returns whether any name matched.
    bool press(quint16 keyCode, EventFlags modifiers);

    // Another application holds this combination: a name whose shortcut it is cannot have it.
    void setHeldElsewhere(std::optional<KeyboardShortcut> shortcut) { heldElsewhere_ = shortcut; }
    std::optional<QString> unavailableReason(const QString& name) const override;

private:
    std::optional<KeyboardShortcut> heldElsewhere_;
};

} // namespace tazel
