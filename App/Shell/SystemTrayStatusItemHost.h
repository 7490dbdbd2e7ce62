#pragma once

#include "App/Shell/StatusItemHost.h"

#include <QSystemTrayIcon>

namespace tazel {

// The status item in the desktop's system tray (XEmbed, or StatusNotifierItem where the desktop
// offers it). GNOME shows none without its AppIndicator extension. As on every Linux tray, a left
// click opens the item's menu as well as a right one.
class SystemTrayStatusItemHost final : public StatusItemHost {
public:
    SystemTrayStatusItemHost();

    bool isAvailable() const override;
    void setImage(const QImage& image) override;
    void setToolTip(const QString& text) override;
    void setMenu(QMenu* menu) override;
    void show() override;

    // The tray's icon, whose activations the host answers.
    QSystemTrayIcon& trayIcon() { return icon_; }

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon icon_;
};

} // namespace tazel
