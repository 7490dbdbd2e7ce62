/*
 * Answers both switches from the given defaults; the main one being on opens the panel whatever
 * `panelKey` holds.
 */
#include "TazelKit/Zub/ZubExperience.h"

#include "Platform/UserDefaults.h"

namespace tazel::ZubExperience {

bool isEnabled(const UserDefaults& defaults) {
    return defaults.boolForKey(enabledKey);
}

bool panelEnabled(const UserDefaults& defaults) {
    return isEnabled(defaults) || defaults.boolForKey(panelKey);
}

} // namespace tazel::ZubExperience
