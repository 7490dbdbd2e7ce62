#pragma once

#include <QFont>

namespace tazel {

// The system font at a size in points of the overlay's coordinate space (one point is one
// device-independent pixel), so that layouts measure as the sizes they are given.
QFont overlayFont(double points, QFont::Weight weight = QFont::Normal);

} // namespace tazel
