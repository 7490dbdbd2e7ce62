/*
 * Flips the front application between disabled and enabled in the policy store, then updates the
 * menu item.
 */
#include "App/Shell/NeverTouchToggle.h"

#include "App/Shell/StatusItemController.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"

namespace tazel::NeverTouchToggle {

void toggle(const AppRef& frontApp, AppPolicyStore& policies, StatusItemController& statusItem) {
    if (!frontApp) {
        return;
    }
    const std::optional<QString> bundleID = frontApp->bundleIdentifier();
    if (!bundleID) {
        return;
    }
    policies.setEnabled(policies.policy(*bundleID) == AppPolicy::disabled, *bundleID);
    // Read again after the write, so the item shows what the store now answers.
    statusItem.setAppDisabled(policies.policy(*bundleID) == AppPolicy::disabled, frontApp->localizedName());
}

} // namespace tazel::NeverTouchToggle
