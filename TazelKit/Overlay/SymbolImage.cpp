/*
 * Renders a named SVG resource into a one-colour pixmap and keeps the result for later calls. The
 * drawing's darkness and opacity serve as a mask for the tint, so its own colours do not survive.
 * Invalid input or an unreadable drawing gives a null pixmap, which is not cached.
 */
#include "TazelKit/Overlay/SymbolImage.h"

#include "TazelKit/Overlay/OverlayResources.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace tazel::SymbolImage {

namespace {

QString pathOf(const QString& name) {
    return QStringLiteral(":/tazel/symbols/%1.svg").arg(name);
}

} // namespace

bool exists(const QString& name) {
    // Has to come before the lookup, as the path points into the Qt resources.
    ensureOverlayResources();
    return !name.isEmpty() && QFile::exists(pathOf(name));
}

QPixmap render(const QString& name, double side, const QColor& colour, double devicePixelRatio) {
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!exists(name) || !(side > 0) || !(devicePixelRatio > 0)) {
        return {};
    }
    // All four inputs shape the pixels, so all four are in the key. Entries stay for the rest of
    // the run.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(name)
                            .arg(side)
                            .arg(colour.name(QColor::HexArgb))
                            .arg(devicePixelRatio);
    static QHash<QString, QPixmap> cache;
    if (const auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }

    QSvgRenderer renderer(pathOf(name));
    if (!renderer.isValid()) {
        return {};
    }
    // Rounded up to whole pixels: a side of 13 at a ratio of 1.5 is 19.5, so 20.
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * devicePixelRatio)));
    // Not premultiplied, so the grey value read below is the drawing's own and is not darkened by
    // a low alpha.
    QImage drawing(pixels, pixels, QImage::Format_ARGB32);
    drawing.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&drawing);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    // Dark strokes become the tint, white fills become holes.
    QImage tinted(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels; ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(drawing.constScanLine(y));
        auto* target = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            // Opaque black gives 1 (full tint), opaque white gives 0 (a hole), and black at alpha
            // 128 gives about 0.5.
            const double coverage = qAlpha(source[x]) / 255.0 * (1.0 - qGray(source[x]) / 255.0);
            const double alpha = coverage * colour.alphaF();
            target[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(),
                                           static_cast<int>(std::lround(alpha * 255))));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(tinted);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

} // namespace tazel::SymbolImage
