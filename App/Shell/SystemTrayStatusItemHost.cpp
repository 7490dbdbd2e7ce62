#include "App/Shell/SystemTrayStatusItemHost.h"

#include <QIcon>
#include <QPixmap>

namespace tazel {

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
    icon_.setContextMenu(menu);
}

void SystemTrayStatusItemHost::show() {
    icon_.show();
}

} // namespace tazel
