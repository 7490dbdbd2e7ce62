#pragma once

#include "TazelKit/Overlay/ActionBarItem.h"
#include "TazelKit/Overlay/CommandPillButton.h"

#include <memory>

namespace tazel {

class DisplayPreferences;

// One pill of the action bar. A writing-mode pill shows the app's current mode as saved and the
// keyboard position as focused; an action pill is saved and focused together when selected.
namespace ActionPill {

struct Look {
    bool isMode = false;    // the item's id begins with "mode:"
    bool isDefault = false; // the item is the page's default
    bool selected = false;  // the item is the keyboard position
};

inline constexpr const char* moreTitle = "…";

std::unique_ptr<CommandPillButton> make(const ActionBarItem& item, Look look, double width,
                                        std::shared_ptr<const DisplayPreferences> preferences);

QString accessibilityLabel(const ActionBarItem& item, Look look);
QString toolTip(Look look);

} // namespace ActionPill

} // namespace tazel
