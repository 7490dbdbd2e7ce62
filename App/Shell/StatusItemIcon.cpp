/*
 * Draws the status item's picture, either the brand mark or a symbol with a light outline, on a
 * transparent square of fixed side. Sizes and positions are in points; the device pixel ratio on
 * each image turns them into pixels. `render` picks the source picture and fades it when the
 * appearance asks for it.
 */
#include "App/Shell/StatusItemIcon.h"

#include "TazelKit/Overlay/SymbolImage.h"
#include "TazelKit/Overlay/TazelCompanion.h"

#include <QPainter>

namespace tazel {

namespace {

QImage blankImage(double points) {
    const int pixels = static_cast<int>(points * StatusItemIcon::scale);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new `QImage` holds uninitialised pixels, so it has to be cleared before anything is drawn
    // over it.
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(StatusItemIcon::scale);
    return image;
}

QImage makeBrandImage() {
    // The mark on a 72-point frame, then that frame scaled to the item's side.
    QImage framed = blankImage(72);
    {
        // The inner block ends this painter, so the frame is finished before it is drawn into the
        // smaller image.
        QPainter painter(&framed);
        painter.drawPixmap(QPointF(4, 6), TazelFlower::render(64, StatusItemIcon::scale));
    }
    QImage image = blankImage(StatusItemIcon::side);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, StatusItemIcon::side, StatusItemIcon::side), framed);
    return image;
}

} // namespace

namespace StatusItemIcon {

const QImage& tazel() {
    // Built on the first call and then shared, so the two-step scaling runs once.
    static const QImage image = makeBrandImage();
    return image;
}

QImage symbol(const QString& name) {
    constexpr double glyphSide = 18;
    constexpr double inset = (side - glyphSide) / 2;
    const QPixmap halo = SymbolImage::render(name, glyphSide, QColor(255, 255, 255, 230), scale);
    const QPixmap glyph = SymbolImage::render(name, glyphSide, QColor(32, 32, 34), scale);
    QImage image = blankImage(side);
    // When no glyph could be drawn the result is a clear image of the usual size, not a null one.
    if (glyph.isNull()) {
        return image;
    }
    QPainter painter(&image);
    // Eight shifted copies make an outline about one point wide that keeps the dark glyph readable
    // on a dark panel. The diagonals use 0.7 because a shift of (0.7, 0.7) is about 0.99 long,
    // close to the straight ones. The glyph goes on last, over the copies.
    for (const QPointF offset :
         {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1), QPointF(-0.7, -0.7),
          QPointF(0.7, -0.7), QPointF(-0.7, 0.7), QPointF(0.7, 0.7)}) {
        painter.drawPixmap(QPointF(inset, inset) + offset, halo);
    }
    painter.drawPixmap(QPointF(inset, inset), glyph);
    return image;
}

QImage render(const StatusItemAppearance& appearance) {
    const QImage source = appearance.image == StatusItemAppearance::Image::brand
                              ? tazel()
                              : symbol(StatusItemAppearance::symbolName(appearance.image));
    if (appearance.opacity >= 1.0) {
        return source;
    }
    // Fades the finished picture as a whole: at 0.55 a fully opaque pixel ends up 55% opaque.
    // Drawing into a new image leaves the shared brand image untouched.
    QImage image = blankImage(side);
    QPainter painter(&image);
    painter.setOpacity(appearance.opacity);
    painter.drawImage(QPointF(0, 0), source);
    return image;
}

} // namespace StatusItemIcon

} // namespace tazel
