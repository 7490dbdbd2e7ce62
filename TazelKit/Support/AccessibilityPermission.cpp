/*
 * Passes each call on to the platform object it is given and keeps no state, so no trust answer is
 * cached.
 */
#include "TazelKit/Support/AccessibilityPermission.h"

namespace tazel::AccessibilityPermission {

bool isTrusted(Accessibility& accessibility) {
    return accessibility.isProcessTrusted(false);
}

bool request(Accessibility& accessibility, bool prompt) {
    return accessibility.isProcessTrusted(prompt);
}

void openSystemSettings(Workspace& workspace) {
    workspace.openURL(settingsURL);
}

} // namespace tazel::AccessibilityPermission
