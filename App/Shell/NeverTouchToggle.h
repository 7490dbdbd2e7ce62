#pragma once

#include "Platform/RunningApplication.h"

namespace tazel {

class AppPolicyStore;
class StatusItemController;

// The status menu's never-touch item for the front application: switches a disabled application
// back on (the policy store restores its earlier policy) and any other policy off, then shows the
// new state in the item. Nothing happens without an application or its identifier.
namespace NeverTouchToggle {

void toggle(const AppRef& frontApp, AppPolicyStore& policies, StatusItemController& statusItem);

} // namespace NeverTouchToggle

} // namespace tazel
