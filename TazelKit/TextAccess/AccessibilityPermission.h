#pragma once

#include "Platform/Accessibility.h"

// The process's Accessibility trust: the check (made afresh on every call), the prompt and the
// desktop's own accessibility settings.
namespace tazel::AccessibilityPermission {

bool isTrusted(Accessibility& accessibility);
// With `prompt` true the system asks the user when the process is not trusted yet; answers the
// current trust.
bool request(Accessibility& accessibility, bool prompt);
// Opens the desktop's accessibility settings, where the desktop has a panel that shows the switch.
void openSystemSettings(Accessibility& accessibility);

} // namespace tazel::AccessibilityPermission
