#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace tazel {

// The screens and the pointer as the overlays see them, in global screen coordinates with the
// origin at the bottom left of the primary screen and y growing upwards.
class OverlayScreens {
public:
    struct Screen {
        QRectF frame;
        QRectF visibleFrame; // without panels and docks
    };

    virtual ~OverlayScreens() = default;

    // Every screen, the primary first.
    virtual std::vector<Screen> screens() const = 0;
    // The screen that holds the focus of work (the primary one here), if any.
    virtual std::optional<Screen> mainScreen() const = 0;
    virtual QPointF mouseLocation() const = 0;
    // A rectangle of these coordinates in the window system's (origin top left, y downwards).
    virtual QRect toWindowSystem(const QRectF& rect) const = 0;

    // The first screen whose frame contains the point; else the main screen.
    std::optional<Screen> screenContaining(QPointF point) const;
    // The first screen whose frame meets the rectangle; else the main screen.
    std::optional<Screen> screenIntersecting(const QRectF& rect) const;

    // The screens that Qt reports.
    static std::shared_ptr<OverlayScreens> system();
};

} // namespace tazel
