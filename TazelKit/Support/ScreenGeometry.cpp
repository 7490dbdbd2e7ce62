/*
 * Flips a rectangle vertically about the top edge of the first screen.
 */
#include "TazelKit/Support/ScreenGeometry.h"

namespace tazel::ScreenGeometry {

QRectF cocoaRect(const QRectF& axRect, const Screens& screens) {
    const std::vector<ScreenInfo> all = screens.screens();
    if (all.empty()) {
        return axRect;
    }
    const QRectF& primary = all.front().frame;
    const double maxY = primary.y() + primary.height();
    // With a primary of y 0 and height 900, y 100 and height 50 give 750.
    return QRectF(axRect.x(), maxY - axRect.y() - axRect.height(), axRect.width(), axRect.height());
}

} // namespace tazel::ScreenGeometry
