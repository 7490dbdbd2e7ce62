/*
 * Pins the overlay's fixed colours and the rules that turn a button's state into its look. Each
 * test walks a table of inputs and expected values, so a changed colour or a changed order of
 * precedence fails with the case that shows it. The face is a plain value made from saved,
 * focused, hovered and pressed flags, and its gradient and border are computed from those flags on
 * request. The last test covers palette entries given as text, where bad input yields the caller's
 * fallback.
 */
#include "TazelKit/Overlay/CommandPillFace.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <gtest/gtest.h>

#include <map>

namespace tazel {
namespace {

TEST(TazelPalette, EveryMemberHasItsExactComponents) {
    struct Case {
        const char* name;
        // The palette members are functions, so the table stores their addresses and calls each
        // one in the loop.
        QColor (*colour)();
        int red, green, blue;
    };
    const Case cases[] = {
        {"paper", TazelPalette::paper, 255, 250, 242},
        {"raised", TazelPalette::raised, 255, 253, 248},
        {"ink", TazelPalette::ink, 48, 40, 32},
        {"secondary", TazelPalette::secondary, 117, 107, 98},
        {"rule", TazelPalette::rule, 235, 223, 209},
        {"agent", TazelPalette::agent, 166, 75, 8},
        {"orange", TazelPalette::orange, 236, 121, 5},
        {"shadow", TazelPalette::shadow, 105, 71, 28},
        {"buttonInk", TazelPalette::buttonInk, 99, 48, 5},
        {"buttonTop", TazelPalette::buttonTop, 255, 226, 162},
        {"buttonMiddle", TazelPalette::buttonMiddle, 255, 195, 107},
        {"buttonBottom", TazelPalette::buttonBottom, 245, 172, 72},
        {"buttonEdge", TazelPalette::buttonEdge, 229, 164, 78},
        {"neutralTop", TazelPalette::neutralTop, 255, 254, 251},
        {"neutralBottom", TazelPalette::neutralBottom, 245, 232, 208},
        {"neutralEdge", TazelPalette::neutralEdge, 223, 206, 180},
        {"mountBase", TazelPalette::mountBase, 215, 195, 161},
        {"error", TazelPalette::error, 163, 56, 36},
    };
    for (const auto& c : cases) {
        const QColor colour = c.colour();
        EXPECT_EQ(colour.red(), c.red) << c.name;
        EXPECT_EQ(colour.green(), c.green) << c.name;
        EXPECT_EQ(colour.blue(), c.blue) << c.name;
        // Opacity is checked too: a colour with the right components but some transparency would
        // still fail.
        EXPECT_EQ(colour.alpha(), 255) << c.name;
    }
}

TEST(CommandPillFace, GradientFollowsTheFirstMatchingState) {
    struct Case {
        bool saved, focused, hovered;
        double highlight, petal;
    };
    // Focus wins over hover, and hover over saved. The first row sets all three flags and gets the
    // focus values; the third is saved and hovered and gets 0.8 and 0.65, not the saved pair.
    const Case cases[] = {
        {true, true, true, 1.0, 1.0},     {false, true, false, 1.0, 1.0},   {true, false, true, 0.8, 0.65},
        {true, false, false, 0.65, 0.45}, {false, false, false, 0.4, 0.18},
    };
    for (const auto& c : cases) {
        CommandPillFace face{c.saved, c.focused, c.hovered, false};
        EXPECT_DOUBLE_EQ(face.gradient().highlight, c.highlight) << c.saved << c.focused << c.hovered;
        EXPECT_DOUBLE_EQ(face.gradient().petal, c.petal) << c.saved << c.focused << c.hovered;
        // Pressing only tints; it never changes the gradient or the border.
        CommandPillFace pressed = face;
        // Works on a copy, so the unpressed face stays available for comparison.
        pressed.pressed = true;
        EXPECT_DOUBLE_EQ(pressed.gradient().highlight, c.highlight);
        EXPECT_DOUBLE_EQ(pressed.border(false).width, face.border(false).width);
    }
}

TEST(CommandPillFace, BorderFollowsContrastFocusAndHover) {
    struct Case {
        bool contrast, saved, focused, hovered;
        double opacity, width;
    };
    // High contrast decides first: opacity 0.85, with width 2 when focused and 1 otherwise.
    // Without it focus gives 0.6, hover 0.45 and the rest 0.25 at half width. Saved alone changes
    // nothing here, unlike in the gradient.
    const Case cases[] = {
        {true, false, true, false, 0.85, 2},     {true, false, false, true, 0.85, 1},
        {true, true, false, false, 0.85, 1},     {false, false, true, true, 0.6, 1},
        {false, false, false, true, 0.45, 1},    {false, true, false, false, 0.25, 0.5},
        {false, false, false, false, 0.25, 0.5},
    };
    for (const auto& c : cases) {
        const CommandPillFace face{c.saved, c.focused, c.hovered, false};
        EXPECT_DOUBLE_EQ(face.border(c.contrast).opacity, c.opacity);
        EXPECT_DOUBLE_EQ(face.border(c.contrast).width, c.width);
    }
    EXPECT_DOUBLE_EQ(CommandPillFace{}.paperOpacity(false), 0.99);
    EXPECT_DOUBLE_EQ(CommandPillFace{}.paperOpacity(true), 1.0);
}

TEST(FlowerButtonPalette, EntriesParseOrFallBack) {
    const quint32 fallback = 0x9C3F16;
    const QColor fallbackColour(0x9C, 0x3F, 0x16);
    // The last entry has the length of a valid one, and a signed hexadecimal parser would accept
    // -12345, so checking the length and parsing is not enough.
    const std::map<QString, QColor> cases = {
        {"#12ab34", QColor(0x12, 0xab, 0x34)},
        {"#", fallbackColour},
        {"#zz0000", fallbackColour},
        {"#-12345", fallbackColour},
    };
    for (const auto& [entry, expected] : cases) {
        EXPECT_EQ(FlowerButtonPalette::color(&entry, fallback), expected) << entry.toStdString();
    }
    // A null pointer stands for an absent entry and gives the same fallback as a malformed one.
    EXPECT_EQ(FlowerButtonPalette::color(nullptr, fallback), fallbackColour);
}

} // namespace
} // namespace tazel
