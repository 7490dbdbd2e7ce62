/*
 * Keeps a key grab for each enabled shortcut and fires shortcuts by name as their keys go down and
 * up. Each change of the stored set drops all grabs and takes new ones; from then on the two
 * monitors pass key events to handle, which fires a press only for a name that holds a grab. The
 * names now down are remembered, so that a key up finds them again.
 */
#include "Platform/Linux/LinuxGlobalShortcuts.h"

namespace tazel {

namespace {

const EventMask keyEvents = eventMaskBit(InputEvent::Type::keyDown) | eventMaskBit(InputEvent::Type::keyUp);

} // namespace

LinuxGlobalShortcuts::LinuxGlobalShortcuts(UserDefaults& defaults, LinuxKeyboardEvents& keyboard)
    : StoredGlobalShortcuts(defaults)
    , keyboard_(keyboard) {
    globalMonitor_ =
        keyboard_.addGlobalMonitor(keyEvents, [this](const InputEvent& event) { handle(event); });
    // The keyboard hands an event to either its local or its global monitors, so both are needed,
    // and one press is not handled twice.
    localMonitor_ = keyboard_.addLocalMonitor(keyEvents, [this](const InputEvent& event) {
        handle(event);
        return true;
    });
}

LinuxGlobalShortcuts::~LinuxGlobalShortcuts() = default;

std::optional<QString> LinuxGlobalShortcuts::unavailableReason(const QString& name) const {
    const auto found = problems_.find(name);
    return found == problems_.end() ? std::nullopt : std::optional(found->second);
}

void LinuxGlobalShortcuts::shortcutsChanged() {
    down_.clear();
    // Released first: a name may take over the combination another one held.
    grabs_.clear();
    problems_.clear();
    if (isRecorderFocused()) {
        return;
    }
    std::map<std::pair<quint16, EventFlags>, bool> taken; // combination -> grabbed by an earlier name
    for (const auto& [name, shortcut] : enabledShortcuts()) {
        const auto combination = std::pair(shortcut.keyCode, shortcut.modifiers);
        // A later name with the same combination takes no grab of its own, so handle does not fire
        // it.
        if (const auto earlier = taken.find(combination); earlier != taken.end()) {
            if (!earlier->second) {
                problems_[name] = heldElsewhereReason(shortcut);
            }
            continue;
        }
        bool heldElsewhere = false;
        auto grab = keyboard_.grabKey(shortcut, heldElsewhere);
        taken[combination] = grab != nullptr;
        if (grab) {
            grabs_[name] = std::move(grab);
        } else if (heldElsewhere) {
            problems_[name] = heldElsewhereReason(shortcut);
        } else {
            problems_[name] = shortcut.displayText() + QStringLiteral(" cannot be typed on this keyboard.");
        }
    }
}

void LinuxGlobalShortcuts::handle(const InputEvent& event) {
    if (event.sourceUserData != 0 || isRecorderFocused()) {
        return; // keys this program posts are no shortcut
    }
    if (event.type == InputEvent::Type::keyDown) {
        QStringList names;
        for (const QString& name : namesFor(event.keyCode, event.flags)) {
            if (grabs_.contains(name) && !down_.contains(name)) { // a held key repeats
                down_[name] = event.keyCode;
                names.push_back(name);
            }
        }
        fire(names, true);
        return;
    }
    QStringList released;
    for (auto it = down_.begin(); it != down_.end();) {
        // Matched by key code alone: if the user lets go of the modifier first, the key up carries
        // other flags but still ends the shortcut.
        if (it->second == event.keyCode) {
            released.push_back(it->first);
            it = down_.erase(it);
        } else {
            ++it;
        }
    }
    fire(released, false);
}

} // namespace tazel
