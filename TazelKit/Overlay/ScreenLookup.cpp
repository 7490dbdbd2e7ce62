/*
 * Reads the screens and the pointer from Qt, turns them into coordinates with y upwards, and picks
 * a screen for a point or a rectangle. Both directions of the conversion use the primary screen's
 * bottom edge as the zero line, so they undo each other. The lookups rely on the primary screen
 * coming first in the list, and give no value only when the list is empty.
 */
#include "TazelKit/Overlay/ScreenLookup.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace tazel::ScreenLookup {

namespace {

// The window system's y of the primary screen's bottom edge, where our y is 0.
double flipY() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().y() + primary->geometry().height() : 0;
}

// A rectangle is named by its lower edge after the flip, hence the height is subtracted too. With
// a primary screen of 1080 at the origin, y 200 and height 50 become 1080 - 200 - 50 = 830.
QRectF flip(const QRect& rect) {
    return QRectF(rect.x(), flipY() - rect.y() - rect.height(), rect.width(), rect.height());
}

// Holds no state: each call asks Qt again, so a changed screen arrangement shows in the next
// answer.
class QtScreens final : public Screens {
public:
    std::vector<ScreenInfo> screens() const override {
        std::vector<ScreenInfo> result;
        const QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary) {
            return result;
        }
        // The primary screen goes first because mainScreen() takes the front entry; the loop then
        // skips it to avoid listing it twice.
        result.push_back(convert(*primary));
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (screen != primary) {
                result.push_back(convert(*screen));
            }
        }
        return result;
    }

    QPointF mouseLocation() const override {
        const QPoint position = QCursor::pos();
        return QPointF(position.x(), flipY() - position.y());
    }

private:
    static ScreenInfo convert(const QScreen& screen) {
        return ScreenInfo{flip(screen.geometry()), flip(screen.availableGeometry())};
    }
};

} // namespace

std::optional<ScreenInfo> mainScreen(const Screens& screens) {
    const auto all = screens.screens();
    return all.empty() ? std::nullopt : std::optional<ScreenInfo>(all.front());
}

// QRectF counts its edges as inside, so a point on the edge shared by two screens goes to the one
// listed first.
std::optional<ScreenInfo> containing(const Screens& screens, QPointF point) {
    for (const ScreenInfo& screen : screens.screens()) {
        if (screen.frame.contains(point)) {
            return screen;
        }
    }
    return mainScreen(screens);
}

// The first match wins, not the largest overlap. A rectangle that only touches a frame, or has no
// width or height, does not intersect it.
std::optional<ScreenInfo> intersecting(const Screens& screens, const QRectF& rect) {
    for (const ScreenInfo& screen : screens.screens()) {
        if (screen.frame.intersects(rect)) {
            return screen;
        }
    }
    return mainScreen(screens);
}

QRect toWindowSystem(const QRectF& rect) {
    // The same flip backwards: y 830 with height 50 gives 1080 - 830 - 50 = 200. Position and size
    // are then each rounded to the nearest integer.
    const double top = flipY() - rect.y() - rect.height();
    return QRect(static_cast<int>(std::lround(rect.x())), static_cast<int>(std::lround(top)),
                 static_cast<int>(std::lround(rect.width())), static_cast<int>(std::lround(rect.height())));
}

std::shared_ptr<Screens> system() {
    return std::make_shared<QtScreens>();
}

} // namespace tazel::ScreenLookup
