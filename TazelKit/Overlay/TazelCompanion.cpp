/*
 * Paints the flower artwork in two forms: framed on a plate at a fixed size, and bare at any size.
 * Both go through the same drawing helper, which fits the image into a box or falls back to a
 * tinted symbol. Each image is loaded on first use and shared from then on. The framed form is
 * built from back to front, so the order of its painting steps matters.
 */
#include "TazelKit/Overlay/TazelCompanion.h"

#include "TazelKit/Overlay/CommandPillFace.h"
#include "TazelKit/Overlay/OverlayResources.h"
#include "TazelKit/Overlay/SymbolImage.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tazel {

namespace {

// Gives a null image when the resource cannot be read; drawFlower() takes that as the sign to use
// the symbol.
QImage loadArtwork(const char* name) {
    ensureOverlayResources();
    return QImage(QStringLiteral(":/tazel/%1.png").arg(QString::fromLatin1(name)));
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The artwork fitted into `box`, or the fallback symbol.
void drawFlower(QPainter& painter, const QImage& artwork, const QRectF& box, double devicePixelRatio) {
    if (!artwork.isNull()) {
        // Keeps the proportions and centres the result: artwork of 200 x 100 in a box of 56 x 56
        // is drawn 56 x 28, with 14 free above and below.
        const QSizeF fitted = QSizeF(artwork.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, artwork);
        return;
    }
    // The symbol is square, so it takes the shorter side of the box.
    const double side = std::min(box.width(), box.height());
    const QPixmap symbol =
        SymbolImage::render(QStringLiteral("camera.macro"), side, TazelPalette::orange(), devicePixelRatio);
    painter.drawPixmap(QPointF(box.center().x() - side / 2, box.center().y() - side / 2), symbol);
}

} // namespace

TazelCompanion::TazelCompanion(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(64, 64);
}

const QImage& TazelCompanion::artwork() {
    // A failed load is kept as well: the null image stays for the rest of the run and is not tried
    // again.
    static const QImage shared = loadArtwork("Tazel");
    return shared;
}

void TazelCompanion::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, 64, 64);
    // Outer shadow of the whole group, then the group clipped to its rounded frame.
    paintSoftShadow(painter, frame, 16, TazelPalette::shadow(), 0.16, 3, QPointF(0, 3));
    // Stays in force for all that follows, so the plate, the cast shadow and the flower cannot
    // reach past the rounded corners.
    painter.setClipPath(rounded(frame, 16));

    // The mount.
    painter.fillPath(rounded(frame, 16), TazelPalette::mountBase());
    painter.setPen(QPen(TazelPalette::neutralEdge(), 1));
    // A pen of width 1 straddles its path. Moving the path in by 0.5, with the radius reduced to
    // match, keeps the whole line inside the frame.
    painter.drawPath(rounded(frame.adjusted(0.5, 0.5, -0.5, -0.5), 15.5));

    // The plate, 3 points of mount showing below it.
    const QRectF plate = frame.adjusted(0, 0, 0, -3);
    QLinearGradient fill(plate.topLeft(), plate.bottomRight());
    fill.setColorAt(0, TazelPalette::neutralTop());
    fill.setColorAt(0.5, TazelPalette::paper());
    fill.setColorAt(1, TazelPalette::neutralBottom());
    painter.fillPath(rounded(plate, 15), fill);
    painter.setPen(QPen(QColor(255, 255, 255, static_cast<int>(0.85 * 255)), 1));
    painter.drawPath(rounded(plate.adjusted(0.5, 0.5, -0.5, -0.5), 14.5));

    // The cast shadow under the flower.
    painter.setPen(Qt::NoPen);
    const QPointF centre = frame.center();
    // Three ellipses around the same centre, (34, 48), measure 35 x 11, 36 x 12 and 37 x 13. Where
    // they overlap the tone is deepest, and it thins out in steps towards the rim, which gives a
    // soft edge without a blur.
    for (int i = 0; i < 3; ++i) {
        const double grow = 3.0 * (i + 1) / 3;
        painter.setBrush(TazelPalette::withOpacity(TazelPalette::shadow(), 0.24 / 2));
        painter.drawEllipse(
            QRectF(centre.x() + 2 - 17 - grow / 2, centre.y() + 16 - 5 - grow / 2, 34 + grow, 10 + grow));
    }

    // The flower, tilted and multiplied onto the plate.
    painter.save();
    // Multiplying leaves the plate unchanged under white parts of the artwork and darkens it under
    // the others. The mode and the transform are undone by the restore below.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    // The origin moves to the flower's middle, (32, 30), and the box runs from -28 to 28 around
    // it, so the tilt of 3 degrees anticlockwise turns the flower on the spot.
    painter.translate(centre.x(), centre.y() - 2);
    painter.rotate(-3);
    drawFlower(painter, artwork(), QRectF(-28, -28, 56, 56), devicePixelRatioF());
    painter.restore();
}

TazelFlower::TazelFlower(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

const QImage& TazelFlower::artwork() {
    static const QImage shared = loadArtwork("TazelMenubar");
    return shared;
}

QPixmap TazelFlower::render(double side, double devicePixelRatio) {
    // At least one pixel, so that a side of 0 still gives a valid pixmap.
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * devicePixelRatio)));
    QPixmap pixmap(pixels, pixels);
    // Set before the painter starts, so that it works in points: a side of 16 at a ratio of 2 has
    // 32 x 32 pixels but is still drawn into a 16 x 16 box.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents, and the flower does not cover all of it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawFlower(painter, artwork(), QRectF(0, 0, side, side), devicePixelRatio);
    return pixmap;
}

void TazelFlower::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The largest centred square: in a widget of 40 x 16 the side is 16 and the box starts at x =
    // 12.
    const double side = std::min(width(), height());
    drawFlower(painter, artwork(), QRectF((width() - side) / 2, (height() - side) / 2, side, side),
               devicePixelRatioF());
}

} // namespace tazel
