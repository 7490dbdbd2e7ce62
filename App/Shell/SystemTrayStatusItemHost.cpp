#include "App/Shell/SystemTrayStatusItemHost.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

namespace tazel {

SystemTrayStatusItemHost::SystemTrayStatusItemHost() {
    QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_,
                     [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
}

bool SystemTrayStatusItemHost::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayStatusItemHost::setImage(const QImage& image) {
    icon_.setIcon(QIcon(QPixmap::fromImage(image)));
}

void SystemTrayStatusItemHost::setToolTip(const QString& text) {
    icon_.setToolTip(text);
}

void SystemTrayStatusItemHost::setMenu(QMenu* menu) {
    // The right click: the tray (or Qt for an XEmbed tray) opens the context menu itself.
    icon_.setContextMenu(menu);
}

void SystemTrayStatusItemHost::show() {
    icon_.show();
}

void SystemTrayStatusItemHost::activated(QSystemTrayIcon::ActivationReason reason) {
    // A left click reaches the program as a trigger; the menu opens under the pointer, where the
    // context menu opens too.
    // The tray icon holds its menu weakly (without owning it): null once the menu is gone.
    QMenu* const menu = icon_.contextMenu();
    if (reason == QSystemTrayIcon::Trigger && menu && !menu->isVisible()) {
        menu->popup(QCursor::pos());
    }
}

} // namespace tazel
