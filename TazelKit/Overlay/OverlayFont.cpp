/*
 * Derives overlay fonts from the application font, rounding the size to whole pixels, never below
 * one.
 */
#include "TazelKit/Overlay/OverlayFont.h"

#include <QApplication>

#include <cmath>

namespace tazel {

QFont overlayFont(double points, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
    font.setWeight(weight);
    return font;
}

} // namespace tazel
