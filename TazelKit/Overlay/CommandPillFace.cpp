/*
 * Paints the face of a pill in two passes around its content and works out the opacities and line
 * widths for its state. The background pass lays opaque or nearly opaque paper under a vertical
 * gradient; the foreground pass adds the border, an inner light line and the press tint. Both
 * passes build their outlines with the same rounded-shape helper, so fills and strokes share their
 * corners. The tints come from the artwork palette and are kept for the life of the process. A
 * separate function paints a layered shadow.
 */
#include "TazelKit/Overlay/CommandPillFace.h"

#include "TazelKit/Overlay/DisplayPreferences.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "TazelKit/Overlay/TazelPixelArtwork.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>

namespace tazel {

namespace FlowerButtonPalette {

// Skips the first character without checking it and reads the rest as hexadecimal. "#FFE28A" gives
// 0xFFE28A, hence red 255, green 226, blue 138. A null entry, a single character or text that does
// not parse leaves the fallback in place.
QColor color(const QString* entry, quint32 fallback) {
    quint32 value = fallback;
    if (entry && entry->size() > 1) {
        bool ok = false;
        const quint32 parsed = entry->mid(1).toUInt(&ok, 16);
        if (ok) {
            value = parsed;
        }
    }
    return QColor(static_cast<int>((value >> 16) & 255), static_cast<int>((value >> 8) & 255),
                  static_cast<int>(value & 255));
}

namespace {

QColor fromArtwork(const char* key, quint32 fallback) {
    const auto artwork = TazelPixelArtwork::bundled();
    // A missing artwork and a missing key both end in the fallback, so callers get a colour either
    // way.
    if (!artwork) {
        return color(nullptr, fallback);
    }
    const auto it = artwork->palette.find(QString::fromLatin1(key));
    return color(it == artwork->palette.end() ? nullptr : &it->second, fallback);
}

} // namespace

QColor highlight() {
    // The static makes the palette lookup happen once, at first use; the result, fallback
    // included, then stays until the process ends.
    static const QColor shared = fromArtwork("h", 0xFFE28A);
    return shared;
}
QColor petal() {
    static const QColor shared = fromArtwork("b", 0xFBA426);
    return shared;
}
QColor orange() {
    static const QColor shared = fromArtwork("s", 0xD96215);
    return shared;
}
QColor outline() {
    static const QColor shared = fromArtwork("o", 0x9C3F16);
    return shared;
}

} // namespace FlowerButtonPalette

namespace {

QPainterPath roundedShape(const QRectF& rect, double radius) {
    QPainterPath path;
    // Limits the radius to half the shorter side and to zero from below: a radius of 5 on a
    // rectangle 6 high becomes 3. The lower limit matters for callers that subtract an inset from
    // the radius.
    const double r = std::max(0.0, std::min({radius, rect.width() / 2, rect.height() / 2}));
    path.addRoundedRect(rect, r, r);
    return path;
}

// A stroke of `width` that lies wholly inside the shape's edge.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& colour, double width) {
    // The pen is centred on its path, so the path moves in by half the width and the radius
    // shrinks equally. A width of 2 on radius 5 gives a path 1 inside with radius 4, whose outer
    // edge meets the original corner.
    const double half = width / 2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, width));
    painter.drawPath(roundedShape(rect.adjusted(half, half, -half, -half), radius - half));
}

} // namespace

CommandPillFace::Gradient CommandPillFace::gradient() const {
    // The first match wins: focus hides hover, and hover hides saved. The pressed flag plays no
    // part here, as its tint is painted in the foreground.
    if (focused) {
        return {1.0, 1.0};
    }
    if (hovered) {
        return {0.8, 0.65};
    }
    if (saved) {
        return {0.65, 0.45};
    }
    return {0.4, 0.18};
}

CommandPillFace::Border CommandPillFace::border(bool increasedContrast) const {
    // With increased contrast hover no longer changes the border; focus shows through the doubled
    // width alone.
    if (increasedContrast) {
        return {0.85, focused ? 2.0 : 1.0};
    }
    if (focused) {
        return {0.6, 1};
    }
    if (hovered) {
        return {0.45, 1};
    }
    return {0.25, 0.5};
}

double CommandPillFace::paperOpacity(bool reduceTransparency) const {
    return reduceTransparency ? 1 : 0.99;
}

void CommandPillFace::paintBackground(QPainter& painter, const QRectF& rect,
                                      const DisplayPreferences& preferences) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPainterPath shape = roundedShape(rect, cornerRadius);
    // The paper must go down before the gradient, whose stops are partly translucent in the
    // unfocused states and let it show through.
    painter.fillPath(shape, TazelPalette::withOpacity(TazelPalette::paper(),
                                                      paperOpacity(preferences.reduceTransparency())));
    const Gradient stops = gradient();
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, TazelPalette::withOpacity(FlowerButtonPalette::highlight(), stops.highlight));
    fill.setColorAt(1, TazelPalette::withOpacity(FlowerButtonPalette::petal(), stops.petal));
    painter.fillPath(shape, fill);
    painter.restore();
}

void CommandPillFace::paintForeground(QPainter& painter, const QRectF& rect,
                                      const DisplayPreferences& preferences, double pressAmount) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const Border line = border(preferences.increasedContrast());
    strokeInside(painter, rect, cornerRadius,
                 TazelPalette::withOpacity(FlowerButtonPalette::outline(), line.opacity), line.width);
    // Inset by 0.75 and 0.5 wide, this line covers 0.75 to 1.25 from the edge, just inside a
    // border of width 0.5.
    strokeInside(painter, rect.adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius - 0.75,
                 TazelPalette::withOpacity(FlowerButtonPalette::highlight(), 0.8), 0.5);
    // A negative amount, the default, means that no animation drives the press and the flag
    // decides. Otherwise the amount overrides the flag: 0.5 gives a tint of 0.06.
    const double press = pressAmount >= 0 ? pressAmount : (pressed ? 1.0 : 0.0);
    if (press > 0) {
        painter.setPen(Qt::NoPen);
        painter.fillPath(roundedShape(rect, cornerRadius),
                         TazelPalette::withOpacity(FlowerButtonPalette::orange(), 0.12 * press));
    }
    painter.restore();
}

void paintSoftShadow(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& colour,
                     double opacity, double radius, QPointF offset) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A few widening layers approximate the blur; together they carry the shadow's opacity.
    constexpr int layers = 4;
    const QRectF base = rect.translated(offset);
    for (int i = 0; i < layers; ++i) {
        // With a radius of 8 the spreads are 2, 4, 6 and 8, so the layers reach 1 to 4 beyond each
        // side. Where all of them overlap the colour is densest, and it thins out towards the
        // outermost edge.
        const double spread = radius * (i + 1) / layers;
        const QRectF layer = base.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2);
        painter.setBrush(TazelPalette::withOpacity(colour, opacity / layers * 1.6));
        painter.drawPath(roundedShape(layer, cornerRadius + spread / 2));
    }
    painter.restore();
}

} // namespace tazel
