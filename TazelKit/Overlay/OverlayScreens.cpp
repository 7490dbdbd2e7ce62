/*
 * Mirrors Qt's screen and pointer data vertically, since Qt counts y downwards and the overlays
 * upwards. The conversions share flipY(), the bottom edge of the primary screen, which is read
 * anew on each call, so a changed screen layout is followed without cached state. The lookups by
 * point or rectangle search screens() in order and fall back to mainScreen(), which gives none
 * when Qt has no primary screen.
 */
#include "TazelKit/Overlay/OverlayScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace tazel {

namespace {

class QtScreens final : public OverlayScreens {
public:
    std::vector<Screen> screens() const override {
        std::vector<Screen> result;
        const QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary) {
            return result;
        }
        result.push_back(convert(*primary));
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (screen != primary) {
                result.push_back(convert(*screen));
            }
        }
        return result;
    }

    std::optional<Screen> mainScreen() const override {
        const QScreen* primary = QGuiApplication::primaryScreen();
        return primary ? std::optional<Screen>(convert(*primary)) : std::nullopt;
    }

    QPointF mouseLocation() const override {
        const QPoint position = QCursor::pos();
        return QPointF(position.x(), flipY() - position.y());
    }

    QRect toWindowSystem(const QRectF& rect) const override {
        // With a primary screen 1080 high at y 0, a rectangle at y 100 of height 50 gets the top
        // 1080 - 100 - 50 = 930.
        const double top = flipY() - rect.y() - rect.height();
        return QRect(static_cast<int>(std::lround(rect.x())), static_cast<int>(std::lround(top)),
                     static_cast<int>(std::lround(rect.width())),
                     static_cast<int>(std::lround(rect.height())));
    }

private:
    // The window system's y of the primary screen's bottom edge: y there is 0 in our coordinates.
    static double flipY() {
        const QScreen* primary = QGuiApplication::primaryScreen();
        return primary ? primary->geometry().y() + primary->geometry().height() : 0;
    }

    static QRectF flip(const QRect& rect) {
        return QRectF(rect.x(), flipY() - rect.y() - rect.height(), rect.width(), rect.height());
    }

    static Screen convert(const QScreen& screen) {
        return Screen{flip(screen.geometry()), flip(screen.availableGeometry())};
    }
};

} // namespace

std::optional<OverlayScreens::Screen> OverlayScreens::screenContaining(QPointF point) const {
    for (const Screen& screen : screens()) {
        // QRectF counts its edges as inside, so a point on a shared edge goes to the earlier
        // screen.
        if (screen.frame.contains(point)) {
            return screen;
        }
    }
    return mainScreen();
}

std::optional<OverlayScreens::Screen> OverlayScreens::screenIntersecting(const QRectF& rect) const {
    for (const Screen& screen : screens()) {
        // Touching edges do not count, and a rectangle without width or height meets no screen, so
        // it gets the main one.
        if (screen.frame.intersects(rect)) {
            return screen;
        }
    }
    return mainScreen();
}

std::shared_ptr<OverlayScreens> OverlayScreens::system() {
    static const auto shared = std::make_shared<QtScreens>();
    return shared;
}

} // namespace tazel
