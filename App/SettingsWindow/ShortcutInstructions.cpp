/*
 * Chooses the help sentence by testing the cases in order of precedence and returning at the first
 * match. The ZubExperience switch wins over everything, then the double tap, then a recorded
 * shortcut; the closing advice to choose one is left for when none applies. A recorded shortcut is
 * therefore not mentioned while the double tap is on.
 */
#include "App/SettingsWindow/ShortcutInstructions.h"

#include "TazelKit/Zub/ZubExperience.h"

namespace tazel {

QString ShortcutInstructions::text(const UserDefaults& defaults, bool rightCommand, bool localTools,
                                   const std::optional<QString>& customShortcut, bool includesShift) {
    if (ZubExperience::isEnabled(defaults)) {
        return QStringLiteral("Double-tap right Ctrl to fix. Hold it to ask for a change; Return applies. "
                              "Esc cancels. Shift + double-tap undoes.");
    }
    if (rightCommand && localTools) {
        return QStringLiteral("Double-tap right Ctrl to fix spelling with the local tools. Hold it for more "
                              "actions. Add Shift to undo.");
    }
    if (rightCommand) {
        return QStringLiteral(
            "Double-tap right Ctrl to use your mode. Hold it to switch modes. Add Shift to undo.");
    }
    if (customShortcut) {
        // A shortcut that already holds Shift can't have Shift added for undo, so that case points
        // to the menu instead.
        return QStringLiteral("Press ") + *customShortcut + QStringLiteral(" to run your action. ") +
               (includesShift ? QStringLiteral("Undo from Text actions in Tazel\u2019s menu.")
                              : QStringLiteral("Add Shift to undo.")) +
               QStringLiteral(" Find more actions in Tazel\u2019s menu.");
    }
    return QStringLiteral("Choose a shortcut in General, or use Text actions in Tazel\u2019s menu.");
}

} // namespace tazel
