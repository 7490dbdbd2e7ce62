#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Overlay/ActionBarController.h"
#include "TazelKit/Overlay/CommandPillButton.h"
#include "TazelKit/Overlay/FixPillController.h"
#include "TazelKit/Overlay/FixReviewView.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Overlay/OverlayShape.h"
#include "tests/Common/OverlayFakes.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using OverlayShape::RoundedRect;

// The pixels of one row of a region, as one span (or none).
std::optional<std::pair<int, int>> rowSpan(const QRegion& region, int row) {
    const QRegion line = region & QRect(-1000, row, 3000, 1);
    if (line.isEmpty()) {
        return std::nullopt;
    }
    EXPECT_EQ(line.rectCount(), 1) << "row " << row;
    return std::pair(line.boundingRect().left(), line.boundingRect().right());
}

TEST(OverlayShapeRegion, KeepsThePixelsWhoseCentresLieInsideTheRoundedOutline) {
    // A 20 x 10 pill with corners of radius 5, inside a 9-point transparent margin.
    const QRegion pill = OverlayShape::region({{QRectF(9, 9, 20, 10), 5}});
    const struct {
        int row;
        std::optional<std::pair<int, int>> span;
    } rows[] = {
        {8, std::nullopt}, {9, {{12, 25}}},  {10, {{10, 27}}}, {11, {{10, 27}}}, {12, {{9, 28}}},
        {15, {{9, 28}}},   {16, {{10, 27}}}, {17, {{10, 27}}}, {18, {{12, 25}}}, {19, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(rowSpan(pill, row.row), row.span) << "row " << row.row;
    }
}

TEST(OverlayShapeRegion, RadiusEdgesAndUnions) {
    // No radius: the whole rectangle; a half-pixel inset still keeps the edge pixels.
    EXPECT_EQ(OverlayShape::region({{QRectF(2, 3, 4, 5), 0}}), QRegion(2, 3, 4, 5));
    EXPECT_EQ(OverlayShape::region({{QRectF(0.5, 0.5, 9, 9), 0}}), QRegion(0, 0, 10, 10));
    // A radius larger than the shape allows is cut to half its shorter side (a 4-pixel-high
    // capsule), and corners stay symmetric.
    const QRegion capsule = OverlayShape::region({{QRectF(0, 0, 12, 4), 50}});
    EXPECT_EQ(rowSpan(capsule, 0), (std::pair(1, 10)));
    EXPECT_EQ(rowSpan(capsule, 1), (std::pair(0, 11)));
    EXPECT_EQ(rowSpan(capsule, 3), (std::pair(1, 10)));
    // Two pills with a gap keep the gap out; an empty rectangle adds nothing.
    const QRegion two = OverlayShape::region(
        {{QRectF(0, 0, 30, 22), 5}, {QRectF(0, 26, 30, 22), 5}, {QRectF(5, 5, 0, 0), 5}});
    EXPECT_TRUE(rowSpan(two, 21));
    for (int row = 22; row < 26; ++row) {
        EXPECT_FALSE(rowSpan(two, row)) << row;
    }
    EXPECT_TRUE(rowSpan(two, 26));
    EXPECT_TRUE(OverlayShape::region({}).isEmpty());
}

// A face with a child face inside: only the outer one is asked.
struct Face final : QWidget, OverlayOutline {
    using QWidget::QWidget;
    std::vector<RoundedRect> outline() const override { return {{QRectF(1, 2, 10, 8), 3}}; }
};

TEST(OverlayShapeOutline, CollectsTheVisibleFacesInWindowCoordinates) {
    QWidget window;
    auto* holder = new QWidget(&window);
    holder->move(10, 20);
    auto* face = new Face(holder);
    face->move(5, 5);
    new Face(face); // inside a face: covered by it
    auto* hidden = new Face(&window);
    hidden->hide();
    EXPECT_EQ(OverlayShape::outline(window), (std::vector<RoundedRect>{{QRectF(16, 27, 10, 8), 3}}));
}

struct MaskFixture : ::testing::Test {
    test::FakeOverlayDesktop desktop;

    MaskFixture() { desktop.compositing->setActive(false); }

    // The window's shape while nothing composites; empty while it has none.
    static QRegion shape(const QWidget& window) { return window.mask(); }
};

TEST_F(MaskFixture, HUDMessageIsShapedToItsPillAndFollowsTheCompositingManager) {
    HUDController hud{desktop.environment()};
    hud.showMessage(QStringLiteral("Fixed"), QStringLiteral("checkmark.circle.fill"), QRectF(400, 500, 2, 20),
                    2);
    OverlayPanel& panel = *hud.panel();
    ASSERT_TRUE(panel.isShaped());
    const QRect pill = panel.rect().adjusted(9, 9, -9, -9);
    EXPECT_EQ(shape(panel), OverlayShape::region({{QRectF(pill), 5}}));
    EXPECT_FALSE(shape(panel).contains(pill.topLeft())); // the rounded corner
    EXPECT_FALSE(shape(panel).contains(QPoint(pill.center().x(), 8)));

    // A compositing manager starts: the whole window shows, soft shadow included; it stops again.
    desktop.compositing->setActive(true);
    EXPECT_FALSE(panel.isShaped());
    EXPECT_TRUE(shape(panel).isEmpty());
    desktop.compositing->setActive(false);
    EXPECT_TRUE(panel.isShaped());
    EXPECT_EQ(shape(panel).boundingRect(), pill);

    // The working indicator: a small chip around the loader, which has no face of its own.
    hud.showWorking(QStringLiteral("Fixing…"), QRectF(400, 500, 2, 20), 0);
    ASSERT_EQ(panel.size(), QSize(34, 34));
    EXPECT_EQ(shape(panel).boundingRect(), QRect(7, 7, 20, 20));
}

TEST_F(MaskFixture, ActionBarShowsOnlyItsPillsRightOfTheCaret) {
    SimulatedDesktop simulated;
    ActionBarController bar{simulated.keyboard(), simulated.workspace(), desktop.environment()};
    const QRectF caret(400, 500, 0, 18);
    bar.show(
        caret, std::nullopt,
        {{QStringLiteral("a"), QStringLiteral("Fix"), std::nullopt},
         {QStringLiteral("b"), QStringLiteral("Shorter"), std::nullopt}},
        [](const ActionBarItem&) {}, [] {});
    const OverlayPanel& panel = *bar.panel();
    ASSERT_TRUE(panel.isShaped());
    const QRegion shown = shape(panel);
    // The caret lies 7 points inside the panel's left edge; nothing shows left of 5 points past it,
    // so the character before the caret stays visible.
    EXPECT_EQ(caret.right() - panel.frame()->left(), 7);
    EXPECT_EQ(shown.boundingRect().left(), 12);
    // The 4-point gap between the pills shows what lies under it.
    EXPECT_EQ(shown.boundingRect(), QRect(12, 12, panel.width() - 24, 2 * 22 + 4));
    for (int row = 12 + 22; row < 12 + 26; ++row) {
        EXPECT_FALSE(rowSpan(shown, row)) << row;
    }
}

TEST_F(MaskFixture, FixPillIsShapedToThePillAndThenToTheOpenCard) {
    FixPillController pill{desktop.environment()};
    pill.show(QRectF(400, 500, 300, 24), QStringLiteral("Teh cat"), QStringLiteral("The cat"), 10, [] {});
    const OverlayPanel& panel = *pill.panel();
    ASSERT_TRUE(panel.isShaped());
    EXPECT_EQ(shape(panel).boundingRect(), panel.rect().adjusted(9, 9, -9, -9));

    pill.panel()
        ->content()
        ->findChild<CommandPillButton*>(QString::fromLatin1(FixReviewView::reviewButtonName))
        ->click();
    ASSERT_TRUE(pill.expanded());
    EXPECT_EQ(shape(panel).boundingRect(), panel.rect().adjusted(9, 9, -9, -9));
    EXPECT_EQ(panel.width(), FixReviewView::cardWidth + 2 * (10 + 9));
}

} // namespace
} // namespace tazel
