/*
 * Checks a name's shortcut against the combination held elsewhere, and replays a press as key
 * down, then key up.
 */
#include "Platform/Simulated/SimulatedGlobalShortcuts.h"

namespace tazel {

std::optional<QString> SimulatedGlobalShortcuts::unavailableReason(const QString& name) const {
    const auto key = shortcut(name);
    // Without the first test, a name with no shortcut would equal an unset heldElsewhere_ and be
    // dereferenced below.
    if (!key || key != heldElsewhere_) {
        return std::nullopt;
    }
    return heldElsewhereReason(*key);
}

bool SimulatedGlobalShortcuts::press(quint16 keyCode, EventFlags modifiers) {
    QStringList matched = namesFor(keyCode, modifiers);
    if (heldElsewhere_ == KeyboardShortcut{keyCode, modifiers & KeyboardShortcut::modifierMask}) {
        matched.clear(); // the other application receives it
    }
    fire(matched, true);
    fire(matched, false);
    return !matched.isEmpty();
}

} // namespace tazel
