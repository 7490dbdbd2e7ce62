/*
 * Checks where the overlay's anchor rectangle goes, first from a window and pointer given
 * directly, then from a simulated application whose frame must be converted from top-down
 * accessibility coordinates. In the expected results the anchor is 1 wide and 24 high, with its
 * middle on the chosen point, so its y is that point's y less 12.
 */
#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Overlay/WindowAnchor.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// A 400 x 300 window whose lower left corner stands at (100, 200), y upwards.
const QRectF window(100, 200, 400, 300);

// Off the window, the middle of the window is used: (100 + 400/2, 200 + 300/2) = (300, 350),
// giving y 338. A point on the edge counts as over it.
TEST(WindowAnchor, BesideThePointerOnlyWhileItIsOverTheWindow) {
    const struct {
        const char* name;
        std::optional<QRectF> window;
        QPointF pointer;
        QRectF anchor;
    } cases[] = {
        {"pointer over the window", window, {150, 450}, {150, 438, 1, 24}},
        {"pointer over another window", window, {900, 450}, {300, 338, 1, 24}},
        {"pointer on the window's edge", window, {100, 200}, {100, 188, 1, 24}},
        {"no window known", std::nullopt, {900, 450}, {900, 438, 1, 24}},
        {"a window without size", QRectF(100, 200, 0, 300), {900, 450}, {900, 438, 1, 24}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowAnchor::rect(c.window, c.pointer), c.anchor) << c.name;
    }
}

TEST(WindowAnchor, TakesTheApplicationsWindowFromAccessibilityCoordinates) {
    SimulatedDesktop desktop;
    const SimulatedAppPtr app =
        desktop.addApp(QStringLiteral("org.example.terminal"), QStringLiteral("Terminal"));
    desktop.screens().setMouseLocation({1000, 100});
    // The simulated screen is 900 high: a window 100 from its top, 300 high, has its lower edge at 500.
    app->setWindowFrame(QRectF(100, 100, 400, 300));
    EXPECT_EQ(WindowAnchor::rect(app, desktop.screens()), QRectF(300, 638, 1, 24));
    // With no frame the pointer at (1000, 100) takes over, as it does for a null application.
    app->setWindowFrame(std::nullopt);
    EXPECT_EQ(WindowAnchor::rect(app, desktop.screens()), QRectF(1000, 88, 1, 24));
    EXPECT_EQ(WindowAnchor::rect(nullptr, desktop.screens()), QRectF(1000, 88, 1, 24));
}

} // namespace
} // namespace tazel
