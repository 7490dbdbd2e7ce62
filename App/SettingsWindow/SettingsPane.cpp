/*
 * Merges bursts of store changes into one refresh run later from the event loop.
 */
#include "App/SettingsWindow/SettingsPane.h"

#include "App/SettingsWindow/SettingsServices.h"
#include "TazelKit/Overlay/TazelButton.h"

#include <QPointer>

namespace tazel {

SettingsPane::SettingsPane(const SettingsServices& services, QWidget* parent)
    : SettingsForm(parent)
    , services_(services) {
}

void SettingsPane::scheduleRefresh() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    // With `this` as context, Qt drops the queued call if the pane is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refreshing, so a change announced during the refresh queues another
            // one.
            refreshPending_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

TazelButton* SettingsPane::makeButton(const QString& title) {
    return new TazelButton(title, TazelButton::Emphasis::secondary, services_.display);
}

} // namespace tazel
