#pragma once

#include "App/SettingsWindow/SettingsAppCatalog.h"
#include "App/SettingsWindow/SettingsPane.h"
#include "App/SettingsWindow/SettingsServices.h"
#include "App/SettingsWindow/SettingsTab.h"
#include "TazelKit/Support/Subscription.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tazel {

class SettingsNavigation;
class SettingsPane;

// The content of the settings window: the pane of the selected tab, built afresh at each tab
// switch (a pane's own state starts over), drawn light on the paper colour whatever the desktop's
// theme. The application catalogue lives as long as the view, so the Apps pane keeps its list.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    // Without a navigation model the view makes its own (presented, on General).
    SettingsView(SettingsServices services, SettingsNavigation* navigation = nullptr,
                 QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsNavigation& navigation() const { return *navigation_; }
    SettingsTab shownTab() const { return shownTab_; }
    SettingsPane* pane() const { return pane_; }
    SettingsAppCatalog& appCatalog() { return catalog_; }

private:
    void showPane(SettingsTab tab);

    const SettingsServices services_;
    std::unique_ptr<SettingsNavigation> ownNavigation_;
    SettingsNavigation* navigation_;
    SettingsAppCatalog catalog_;
    SettingsTab shownTab_ = SettingsTab::general;
    QPointer<SettingsPane> pane_;
    Subscription tabObserver_;
};

} // namespace tazel
