#include "App/Shell/SystemTrayStatusItemHost.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace tazel {
namespace {

// Linux trays open an item's menu on a left click; the right click opens the same menu.
TEST(SystemTrayStatusItemHost, ALeftClickOpensTheMenuAsARightClickDoes) {
    SystemTrayStatusItemHost host;
    QMenu menu;
    menu.addAction(QStringLiteral("Quit Tazel"));
    host.setMenu(&menu);
    EXPECT_EQ(host.trayIcon().contextMenu(), &menu);

    emit host.trayIcon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(menu.isVisible());
    // A click while it is open leaves it as it is; the middle button and double clicks open nothing.
    emit host.trayIcon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
    for (const auto reason : {QSystemTrayIcon::MiddleClick, QSystemTrayIcon::DoubleClick}) {
        emit host.trayIcon().activated(reason);
        EXPECT_FALSE(menu.isVisible());
    }
}

} // namespace
} // namespace tazel
