/*
 * Checks how the overlay's buttons look in each state and that the brand pictures can be loaded.
 * The control face is a plain value: a few flags go in, and edge, shadow, offset and corner radius
 * are computed from them, so its tests need no widget. The button tests then confirm that a widget
 * passes its emphasis, hover, press and enabled state on to that face. The last test saves a row
 * of controls as a picture.
 */
#include "TazelKit/Overlay/TazelButton.h"
#include "TazelKit/Overlay/TazelCompanion.h"
#include "TazelKit/Overlay/TazelControlFace.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "tests/Common/FakeDisplayPreferences.h"
#include "tests/Common/OverlayShots.h"

#include <QEnterEvent>
#include <QHBoxLayout>

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(TazelControlFace, EdgeFollowsHoverContrastAndEmphasis) {
    struct Case {
        const char* name;
        TazelControlFace face;
        bool contrast;
        QColor edge;
        double width;
        bool drawn;
    };
    const QColor contrastInk = TazelPalette::withOpacity(TazelPalette::ink(), 0.7);
    // The face flags are, in order, primary, quiet, pressed and hovered, followed by a fifth that
    // is false in every row. Contrast overrides them all with the ink edge and a width of 1.
    // Otherwise a primary or hovered face gets the button edge and the others the neutral one. A
    // quiet control draws its face only while hovered or pressed.
    const Case cases[] = {
        {"primary at rest",
         {true, false, false, false, false},
         false,
         TazelPalette::buttonEdge(),
         0.65,
         true},
        {"secondary at rest",
         {false, false, false, false, false},
         false,
         TazelPalette::neutralEdge(),
         0.65,
         true},
        {"secondary hovered",
         {false, false, false, true, false},
         false,
         TazelPalette::buttonEdge(),
         0.65,
         true},
        {"quiet at rest",
         {false, true, false, false, false},
         false,
         TazelPalette::neutralEdge(),
         0.65,
         false},
        {"quiet hovered", {false, true, false, true, false}, false, TazelPalette::buttonEdge(), 0.65, true},
        {"quiet pressed", {false, true, true, false, false}, false, TazelPalette::neutralEdge(), 0.65, true},
        {"contrast secondary", {false, false, false, false, false}, true, contrastInk, 1, true},
        {"contrast primary hovered", {true, false, false, true, false}, true, contrastInk, 1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.face.edgeColour(c.contrast), c.edge) << c.name;
        EXPECT_EQ(c.face.borderWidth(c.contrast), c.width) << c.name;
        EXPECT_EQ(c.face.drawsFace(), c.drawn) << c.name;
    }
}

TEST(TazelControlFace, PressingSinksAndFlattens) {
    TazelControlFace face;
    EXPECT_EQ(face.offset(), 0);
    EXPECT_EQ(face.shadow().opacity, 0.16);
    EXPECT_EQ(face.shadow().offset, 1.5);
    // Only this flag changes between the two halves: the face moves by 1 point while its shadow
    // loses its offset of 1.5 and fades from 0.16 to 0.03.
    face.pressed = true;
    EXPECT_EQ(face.offset(), 1);
    EXPECT_EQ(face.shadow().opacity, 0.03);
    EXPECT_EQ(face.shadow().offset, 0);
    EXPECT_EQ(face.cornerRadius(), 8);
    face.compact = true;
    EXPECT_EQ(face.cornerRadius(), 5);
    // The single `true` sets the primary flag and leaves the others at their defaults, so the
    // middle colour is compared between a primary and a plain face.
    EXPECT_EQ(TazelControlFace{true}.gradientStop(1), TazelPalette::buttonMiddle());
    EXPECT_EQ(TazelControlFace{}.gradientStop(1), TazelPalette::paper());
}

TEST(TazelButton, EmphasisShapesTextAndPadding) {
    auto preferences = std::make_shared<test::FakeDisplayPreferences>();
    TazelButton primary("Continue", TazelButton::Emphasis::primary, preferences);
    TazelButton quiet("Skip", TazelButton::Emphasis::quiet, preferences);
    EXPECT_EQ(primary.titleColour(), TazelPalette::buttonInk());
    EXPECT_EQ(quiet.titleColour(), TazelPalette::ink());
    EXPECT_EQ(primary.titleFont().weight(), QFont::DemiBold);
    EXPECT_EQ(quiet.titleFont().weight(), QFont::Normal);
    EXPECT_EQ(primary.padding(), QMargins(12, 7, 12, 7));
    EXPECT_EQ(quiet.padding(), QMargins(3, 2, 3, 2));
}

TEST(TazelButton, DisabledShowsNeitherPressNorHover) {
    auto preferences = std::make_shared<test::FakeDisplayPreferences>();
    TazelButton button("Continue", TazelButton::Emphasis::primary, preferences);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // The button is not on screen, so the pointer's arrival is sent by hand to produce the hovered
    // state.
    QCoreApplication::sendEvent(&button, &enter);
    button.setDown(true);
    EXPECT_TRUE(button.face().hovered);
    EXPECT_TRUE(button.face().pressed);
    EXPECT_EQ(button.opacity(), 1);
    // No leave event or release follows, so disabling has to clear both looks by itself.
    button.setEnabled(false);
    EXPECT_FALSE(button.face().hovered);
    EXPECT_FALSE(button.face().pressed);
    EXPECT_EQ(button.opacity(), 0.45);
}

TEST(BrandArtwork, BothPicturesAreBundled) {
    EXPECT_FALSE(TazelCompanion::artwork().isNull());
    EXPECT_FALSE(TazelFlower::artwork().isNull());
    EXPECT_FALSE(TazelFlower::render(18).isNull());
    EXPECT_EQ(TazelCompanion().sizeHint(), QSize(64, 64));
}

TEST(BrandShots, ButtonsAndCompanion) {
    auto preferences = std::make_shared<test::FakeDisplayPreferences>();
    // Installing the layout on `row` makes it the parent of every widget added below, and it
    // deletes them when the test ends. It is declared after `preferences`, so the buttons are gone
    // before this reference is.
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setSpacing(10);
    layout->addWidget(new TazelCompanion());
    layout->addWidget(new TazelButton("Open settings", TazelButton::Emphasis::primary, preferences));
    layout->addWidget(new TazelButton("General", TazelButton::Emphasis::secondary, preferences));
    auto* disabled = new TazelButton("Continue", TazelButton::Emphasis::primary, preferences);
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    layout->addWidget(new TazelButton("Skip", TazelButton::Emphasis::quiet, preferences));
    auto* flower = new TazelFlower();
    flower->setFixedSize(22, 22);
    layout->addWidget(flower);
    test::saveOverlayShot(row, "brand-controls", TazelPalette::paper());
}

} // namespace
} // namespace tazel
