#pragma once

#include "App/Shell/StatusItemAppearance.h"

#include <QImage>

namespace tazel {

// The status item's images, drawn in code. Tray icons have no transparency of their own, so the
// item's opacity is baked into the image.
namespace StatusItemIcon {

// The side of the item's image, in points.
inline constexpr double side = 22;
// Pixels per point of the images (sharp on high-density panels, scaled down elsewhere).
inline constexpr double scale = 2;

// The brand image: the flower mark framed to 64 x 64 points with 4 points of padding left and
// right, 6 on top and 2 below, scaled to 22 x 22 points, in its own colours. Made once.
const QImage& tazel();

// A symbol image for the item: a dark glyph inside a light halo, so that it reads on light and
// dark panels alike.
QImage symbol(const QString& name);

// The image of an appearance with its opacity applied.
QImage render(const StatusItemAppearance& appearance);

} // namespace StatusItemIcon

} // namespace tazel
