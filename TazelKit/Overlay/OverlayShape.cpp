/*
 * Turns the rounded rectangles that a window's widgets report into a pixel region for masking.
 * outline() walks the widget tree and moves each shape into window coordinates; region() then
 * fills the shapes row by row and unites them. A region has no partial pixels, so a pixel is in or
 * out by its centre.
 */
#include "TazelKit/Overlay/OverlayShape.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tazel::OverlayShape {

namespace {

// How far the rounded rectangle's edge lies inside its bounding rectangle at height `y`.
double cornerInset(const RoundedRect& shape, double y) {
    // A radius above half the shorter side is cut to that half. With radius 8 and top 0, y 0.5
    // lies 7.5 into the corner, so the inset is 8 - sqrt(64 - 56.25), about 5.2.
    const double radius =
        std::clamp(shape.radius, 0.0, std::min(shape.rect.width(), shape.rect.height()) / 2);
    const double above = shape.rect.top() + radius - y;
    const double below = y - (shape.rect.bottom() - radius);
    const double into = std::max(above, below);
    if (into <= 0) {
        return 0;
    }
    return radius - std::sqrt(std::max(0.0, radius * radius - into * into));
}

void addRows(QRegion& region, const RoundedRect& shape) {
    const QRectF& rect = shape.rect;
    if (!rect.isValid()) {
        return;
    }
    // Pixel (x, y) covers [x, x + 1) x [y, y + 1); it is in when its centre is.
    const int firstRow = static_cast<int>(std::ceil(rect.top() - 0.5));
    const int lastRow = static_cast<int>(std::floor(rect.bottom() - 0.5));
    for (int row = firstRow; row <= lastRow; ++row) {
        const double inset = cornerInset(shape, row + 0.5);
        // With left 0 and an inset of 5.2, the row begins at ceil(4.7), which is pixel 5.
        const int first = static_cast<int>(std::ceil(rect.left() + inset - 0.5));
        const int last = static_cast<int>(std::floor(rect.right() - inset - 0.5));
        if (last >= first) {
            region += QRect(first, row, last - first + 1, 1);
        }
    }
}

void collect(const QWidget& widget, const QWidget& window, std::vector<RoundedRect>& outline) {
    if (const auto* source = dynamic_cast<const OverlayOutline*>(&widget)) {
        const QPointF offset = widget.mapTo(&window, QPoint(0, 0));
        for (RoundedRect shape : source->outline()) {
            shape.rect.translate(offset);
            outline.push_back(shape);
        }
        // A widget that reports an outline speaks for its whole subtree, so its children are not
        // visited.
        return;
    }
    for (const QObject* child : widget.children()) {
        const auto* childWidget = qobject_cast<const QWidget*>(child);
        // The test is isHidden() and not isVisible(), so a child shown inside a window not yet on
        // screen still counts.
        if (childWidget && !childWidget->isWindow() && !childWidget->isHidden()) {
            collect(*childWidget, window, outline);
        }
    }
}

} // namespace

QRegion region(const std::vector<RoundedRect>& outline) {
    QRegion region;
    for (const RoundedRect& shape : outline) {
        addRows(region, shape);
    }
    return region;
}

std::vector<RoundedRect> outline(const QWidget& window) {
    std::vector<RoundedRect> outline;
    collect(window, window, outline);
    return outline;
}

} // namespace tazel::OverlayShape
