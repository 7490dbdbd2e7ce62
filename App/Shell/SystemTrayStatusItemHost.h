#pragma once

#include "App/Shell/StatusItemHost.h"

#include <QSystemTrayIcon>

namespace tazel {

// The status item in the desktop's system tray (XEmbed, or StatusNotifierItem where the desktop
// offers it). GNOME shows none without its AppIndicator extension.
class SystemTrayStatusItemHost final : public StatusItemHost {
public:
    bool isAvailable() const override;
    void setImage(const QImage& image) override;
    void setToolTip(const QString& text) override;
    void setMenu(QMenu* menu) override;
    void show() override;

private:
    QSystemTrayIcon icon_;
};

} // namespace tazel
