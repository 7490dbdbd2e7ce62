#pragma once

#include "App/SettingsWindow/SettingsForm.h"

#include "TazelKit/Support/Subscription.h"
#include <QAbstractButton>

#include <vector>

namespace tazel {

class TazelButton;
struct SettingsServices;

// A settings pane: a form whose controls write through to the stores at once and which shows the
// stores' values again after every change they announce (stores announce a change before they
// hold the value, so the pane reads them back once the change is done, from the event loop).
class SettingsPane : public SettingsForm {
    Q_OBJECT
public:
    explicit SettingsPane(const SettingsServices& services, QWidget* parent = nullptr);

    // Shows the stores' current values now.
    virtual void refresh() = 0;
    // Shows them once the current change is done.
    void scheduleRefresh();

protected:
    // Refreshes after every change `signal` announces, for as long as the pane lives.
    template <typename Source>
    void refreshOn(const Source& signal) {
        subscriptions_.push_back(signal.subscribe([this](const auto&...) { scheduleRefresh(); }));
    }
    // A button in the settings' style.
    TazelButton* makeButton(const QString& title);

    const SettingsServices& services_;

private:
    bool refreshPending_ = false;
    std::vector<Subscription> subscriptions_;
};

} // namespace tazel
