#pragma once

#include "Platform/Screens.h"

#include <QRectF>

namespace tazel::ScreenGeometry {

// Converts a rectangle from Accessibility coordinates (origin top left of the primary screen, y
// downwards) into screen coordinates with the origin at the bottom left, y upwards, using the
// primary screen (the first); unchanged when there is no screen.
QRectF cocoaRect(const QRectF& axRect, const Screens& screens);

} // namespace tazel::ScreenGeometry
