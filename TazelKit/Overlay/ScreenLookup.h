#pragma once

#include "Platform/Screens.h"

#include <QRect>
#include <QRectF>

#include <memory>
#include <optional>

namespace tazel {

// Finding the screen of an anchor, in global screen coordinates (origin bottom left, y upwards),
// and turning those coordinates into the window system's (origin top left, y downwards).
namespace ScreenLookup {

// The main screen: the primary one, if any.
std::optional<ScreenInfo> mainScreen(const Screens& screens);
// The first screen whose frame contains the point; else the main screen.
std::optional<ScreenInfo> containing(const Screens& screens, QPointF point);
// The first screen whose frame meets the rectangle; else the main screen.
std::optional<ScreenInfo> intersecting(const Screens& screens, const QRectF& rect);

// A rectangle in the window system's coordinates, flipped at the primary screen's bottom edge.
QRect toWindowSystem(const QRectF& rect);

// A new reader of the screens and pointer that Qt reports, in global screen coordinates.
std::shared_ptr<Screens> system();

} // namespace ScreenLookup

} // namespace tazel
