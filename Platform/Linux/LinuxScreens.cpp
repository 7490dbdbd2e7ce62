/*
 * Asks Qt afresh at each call and sends screen rectangles and the pointer through the same
 * mirroring, so they stay comparable with each other. Without a primary screen there is no edge to
 * mirror about.
 */
#include "Platform/Linux/LinuxScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace tazel {

QRectF LinuxScreens::fromDesktop(const QRectF& rect, const QRectF& primary) {
    const double bottom = primary.y() + primary.height();
    // The new y is the rectangle's lower edge: with a primary screen at y 0, 1080 high, a
    // rectangle at y 100, 200 high, gets 1080 - 100 - 200 = 780.
    return QRectF(rect.x(), bottom - rect.y() - rect.height(), rect.width(), rect.height());
}

std::vector<ScreenInfo> LinuxScreens::screens() const {
    std::vector<ScreenInfo> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return result;
    }
    const QRectF primaryFrame = primary->geometry();
    const auto add = [&](const QScreen* screen) {
        result.push_back(ScreenInfo{fromDesktop(screen->geometry(), primaryFrame),
                                    fromDesktop(screen->availableGeometry(), primaryFrame)});
    };
    add(primary);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            add(screen);
        }
    }
    return result;
}

QPointF LinuxScreens::mouseLocation() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QPointF pointer = QCursor::pos();
    if (primary == nullptr) {
        return pointer;
    }
    // An empty rectangle has no height to subtract, so its corner is the mirrored point.
    return fromDesktop(QRectF(pointer, QSizeF(0, 0)), primary->geometry()).topLeft();
}

} // namespace tazel
