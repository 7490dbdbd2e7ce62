/*
 * Reduces a window frame and a pointer position to a small anchor, treating an empty frame like an
 * unknown one. The application's frame is converted first, because the containment test needs both
 * in the same coordinates.
 */
#include "TazelKit/Overlay/WindowAnchor.h"

#include "TazelKit/Support/ScreenGeometry.h"

namespace tazel::WindowAnchor {

QRectF atPointer(QPointF pointer) {
    // A pointer at (100, 200) gives x 100 and y from 188 to 212.
    return QRectF(pointer.x(), pointer.y() - 12, 1, 24);
}

QRectF rect(std::optional<QRectF> window, QPointF pointer) {
    if (!window || window->isEmpty() || window->contains(pointer)) {
        return atPointer(pointer);
    }
    return atPointer(window->center());
}

QRectF rect(const AppRef& app, const Screens& screens) {
    std::optional<QRectF> window = app ? app->windowFrame() : std::nullopt;
    if (window) {
        window = ScreenGeometry::cocoaRect(*window, screens);
    }
    return rect(window, screens.mouseLocation());
}

} // namespace tazel::WindowAnchor
