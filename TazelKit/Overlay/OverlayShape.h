#pragma once

#include <QRectF>
#include <QRegion>

#include <vector>

class QWidget;

namespace tazel {

// The outline of what an overlay draws, as rounded rectangles in a widget's coordinates, and the
// window shape made of it: the pixels a window keeps when nothing composites its transparency.
namespace OverlayShape {

struct RoundedRect {
    QRectF rect;
    double radius = 0;
    friend bool operator==(const RoundedRect&, const RoundedRect&) = default;
};

// The pixels whose centres lie inside one of the rounded rectangles (the union of all of them).
QRegion region(const std::vector<RoundedRect>& outline);

// The outline of a window: that of each visible widget inside it that draws a face of its own
// (an `OverlayOutline`), mapped into the window's coordinates. The widgets inside such a widget
// are not asked: its outline covers them.
std::vector<RoundedRect> outline(const QWidget& window);

} // namespace OverlayShape

// A view that draws an opaque face on a transparent ground, and says where.
class OverlayOutline {
public:
    virtual ~OverlayOutline() = default;
    // The faces drawn, in the view's own coordinates.
    virtual std::vector<OverlayShape::RoundedRect> outline() const = 0;
};

} // namespace tazel
