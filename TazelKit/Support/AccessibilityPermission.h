#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"

#include <QUrl>

// The process's Accessibility trust: the check (made afresh on every call), the system prompt and
// the privacy pane of the system settings.
namespace tazel::AccessibilityPermission {

inline const QUrl settingsURL{
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility")};

bool isTrusted(Accessibility& accessibility);
// With `prompt` true the system asks the user when the process is not trusted yet; answers the
// current trust.
bool request(Accessibility& accessibility, bool prompt);
void openSystemSettings(Workspace& workspace);

} // namespace tazel::AccessibilityPermission
