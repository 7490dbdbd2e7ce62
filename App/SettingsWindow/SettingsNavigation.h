#pragma once

#include "App/SettingsWindow/SettingsTab.h"
#include "TazelKit/Support/Published.h"

namespace tazel {

// Which settings pane is shown and whether the settings window is open, shared by the window, its
// toolbar and the panes. Main thread only. A new model counts as presented, on the General tab.
class SettingsNavigation {
public:
    SettingsNavigation() = default;
    SettingsNavigation(const SettingsNavigation&) = delete;
    SettingsNavigation& operator=(const SettingsNavigation&) = delete;

    // Fires before every change of either property.
    const Signal<>& objectWillChange() const { return objectWillChange_; }

    Published<bool> isPresented{true, &objectWillChange_};
    Published<SettingsTab> selectedTab{SettingsTab::general, &objectWillChange_};

private:
    Signal<> objectWillChange_;
};

} // namespace tazel
