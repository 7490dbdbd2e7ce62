#pragma once

#include <QPointF>
#include <QRectF>

#include <vector>

namespace tazel {

// One display: its whole frame and the part not covered by the menu bar and docks, in screen
// coordinates with the origin at the bottom left of the primary screen, y upwards.
struct ScreenInfo {
    QRectF frame;
    QRectF visibleFrame;
};

class Screens {
public:
    virtual ~Screens() = default;

    // Every screen; the first is the primary screen (the one with the menu bar). May be empty.
    virtual std::vector<ScreenInfo> screens() const = 0;
    // The mouse pointer, in the same coordinates.
    virtual QPointF mouseLocation() const = 0;
};

} // namespace tazel
