#pragma once

#include "Platform/Screens.h"

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

// The instruction panel's geometry: how its rows size the surface, where each view sits inside
// the panel (origin bottom left, y upwards) and where the panel goes beside its anchor on screen.
namespace tazel::InstructionPanelLayout {

inline constexpr double contentWidth = 240;
inline constexpr double widestContent = 480;
inline constexpr double margin = 9;
inline constexpr double inset = 5;
inline constexpr double rowHeight = 20;
inline constexpr double loaderSize = 16;
inline constexpr double gap = 6;
inline constexpr double chipMaximumWidth = 140;
inline constexpr double chipHeight = 18;
inline constexpr double outputMinimumHeight = 16;
inline constexpr double outputMaximumHeight = 75;
// How far the panel keeps from the edges of the screen's visible frame.
inline constexpr double screenInset = 4;

// What the views need, measured by the caller.
struct Content {
    // The default line height of the input's font.
    double inputLineHeight = 0;
    // The width of the answer shown in the input, measured in the input's font; none without an
    // answer.
    std::optional<double> answerWidth;
    // The submit chip's natural width plus its padding.
    double chipWidth = 0;
    bool showsActionChip = false;
    // The height the output's text takes when laid out at the given width (none without a text
    // layout); not set when the output is empty.
    std::function<std::optional<double>(double width)> outputTextHeight;
};

// Frames inside the panel, origin at its bottom left; absent rows are none.
struct Frames {
    QRectF surface;
    QRectF input;
    QRectF submitChip;
    std::optional<QRectF> actionChip;
    std::optional<QRectF> output;
    QRectF loader;
    QSizeF panelSize;
};

// The chip width for a natural width: padded by 10 and at most 140.
double chipWidth(double naturalWidth);
// The output row's height for the height its text takes: rounded up, between 16 and 75.
double outputHeight(std::optional<double> textHeight);
// Sizes the rows and places the views.
Frames frames(const Content& content);
// The panel's frame on screen: its input row level with the middle of the anchor, to the right of
// it, kept 4 points inside the visible frame of the anchor's screen (or the main screen).
QRectF panelFrame(const Frames& frames, const QRectF& anchor, const Screens& screens);

} // namespace tazel::InstructionPanelLayout
