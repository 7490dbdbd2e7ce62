#include "App/Shell/AboutDialog.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace tazel {
namespace {

// The window is wide enough for its title, set in a title bar's bold and somewhat larger font,
// centred between the window buttons a title bar may hold on either side.
TEST(AboutDialog, LeavesTheTitleBarRoomForItsTitle) {
    const AboutDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Tazel"));
    QFont titleFont = dialog.font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setBold(true);
    const int title = QFontMetrics(titleFont).horizontalAdvance(dialog.windowTitle());
    EXPECT_GE(dialog.width(), title + 2 * 90);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_GE(dialog.height(), dialog.sizeHint().height());
}

} // namespace
} // namespace tazel
