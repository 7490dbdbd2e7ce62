#include "App/SettingsWindow/SettingsView.h"

#include "App/SettingsWindow/AppsSettingsView.h"
#include "App/SettingsWindow/GeneralSettingsView.h"
#include "App/SettingsWindow/ProviderSettingsView.h"
#include "App/SettingsWindow/SettingsNavigation.h"
#include "App/SettingsWindow/SettingsPalette.h"
#include "App/SettingsWindow/WritingSettingsView.h"

#include <QVBoxLayout>

namespace tazel {

SettingsView::SettingsView(SettingsServices services, SettingsNavigation* navigation, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , ownNavigation_(navigation ? nullptr : std::make_unique<SettingsNavigation>())
    , navigation_(navigation ? navigation : ownNavigation_.get())
    , catalog_(services_.workspace, services_.applications) {
    SettingsPalette::apply(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The subscriber hears the new tab before the model holds it; the pane is built for that tab.
    tabObserver_ = navigation_->selectedTab.subscribe([this](const SettingsTab& tab) {
        if (!pane_ || tab != shownTab_) {
            showPane(tab);
        }
    });
}

SettingsView::~SettingsView() {
    // Panes refer to the catalogue and the navigation model: they go first.
    delete pane_.data();
}

void SettingsView::showPane(SettingsTab tab) {
    if (pane_) {
        // The old pane may be the sender of the change (a button in it): it goes once that is done.
        pane_->hide();
        layout()->removeWidget(pane_);
        pane_->deleteLater();
    }
    shownTab_ = tab;
    switch (tab) {
    case SettingsTab::general:
        pane_ = new GeneralSettingsView(services_, *navigation_,
                                        [this] { navigation_->selectedTab.set(SettingsTab::provider); });
        break;
    case SettingsTab::writing:
        pane_ = new WritingSettingsView(services_);
        break;
    case SettingsTab::apps:
        pane_ = new AppsSettingsView(services_, catalog_);
        break;
    case SettingsTab::provider:
        pane_ = new ProviderSettingsView(services_, *navigation_);
        break;
    }
    layout()->addWidget(pane_);
}

} // namespace tazel
