/*
 * Forwards each call to the given Accessibility object and keeps no state here.
 */
#include "TazelKit/TextAccess/AccessibilityPermission.h"

namespace tazel::AccessibilityPermission {

// The same call as request() with `prompt` false.
bool isTrusted(Accessibility& accessibility) {
    return accessibility.isProcessTrusted(false);
}

bool request(Accessibility& accessibility, bool prompt) {
    return accessibility.isProcessTrusted(prompt);
}

void openSystemSettings(Accessibility& accessibility) {
    accessibility.openPermissionSettings();
}

} // namespace tazel::AccessibilityPermission
