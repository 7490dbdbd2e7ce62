#pragma once

#include "TazelKit/Overlay/ActionBarItem.h"
#include "TazelKit/Support/Published.h"
#include "TazelKit/Support/Signal.h"

#include <optional>
#include <vector>

namespace tazel {

// The action bar's page: its items, the selected index, the item shown as the current default and
// the page's spoken title. Each property announces a change before it takes effect.
class ActionBarModel {
public:
    Signal<> objectWillChange;
    Published<std::vector<ActionBarItem>> items{{}, &objectWillChange};
    Published<int> selected{0, &objectWillChange};
    Published<std::optional<QString>> defaultItemID{std::nullopt, &objectWillChange};
    Published<std::optional<QString>> hint{std::nullopt, &objectWillChange};
};

} // namespace tazel
