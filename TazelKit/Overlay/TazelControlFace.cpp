/*
 * Paints the background of a control in layers: shadow, diagonal gradient, border, then a thin
 * highlight inside the border. The state flags choose the colours, and the display preferences
 * affect only the border. The title is left to the caller, who draws it on top afterwards.
 */
#include "TazelKit/Overlay/TazelControlFace.h"

#include "TazelKit/Overlay/CommandPillFace.h"
#include "TazelKit/Overlay/DisplayPreferences.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace tazel {

// Only `primary` matters here. Index 0 is the top left colour and 1 the middle; any other index
// gives the bottom right one.
QColor TazelControlFace::gradientStop(int index) const {
    if (primary) {
        return index == 0   ? TazelPalette::buttonTop()
               : index == 1 ? TazelPalette::buttonMiddle()
                            : TazelPalette::buttonBottom();
    }
    return index == 0   ? TazelPalette::neutralTop()
           : index == 1 ? TazelPalette::paper()
                        : TazelPalette::neutralBottom();
}

// The order of the tests is the priority: increased contrast overrides hover, and hover overrides
// the emphasis. A hovered neutral control thus borrows the primary edge, while a primary one keeps
// the edge it has.
QColor TazelControlFace::edgeColour(bool increasedContrast) const {
    if (increasedContrast) {
        return TazelPalette::withOpacity(TazelPalette::ink(), 0.7);
    }
    if (hovered) {
        return TazelPalette::buttonEdge();
    }
    return primary ? TazelPalette::buttonEdge() : TazelPalette::neutralEdge();
}

void TazelControlFace::paint(QPainter& painter, const QRectF& rect,
                             const DisplayPreferences& preferences) const {
    // Returns before the painter's state is saved, so save and restore stay paired.
    if (!drawsFace()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = cornerRadius();
    const Shadow cast = shadow();
    paintSoftShadow(painter, rect, radius, TazelPalette::shadow(), cast.opacity, 0.5,
                    QPointF(0, cast.offset));

    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    QLinearGradient fill(rect.topLeft(), rect.bottomRight());
    fill.setColorAt(0, gradientStop(0));
    fill.setColorAt(0.5, gradientStop(1));
    fill.setColorAt(1, gradientStop(2));
    painter.fillPath(shape, fill);

    const bool contrast = preferences.increasedContrast();
    const double width = borderWidth(contrast);
    const double half = width / 2;
    QPainterPath edge;
    // The path lies half a border width inside the rectangle, so the stroke's outer side meets the
    // edge of the fill. With a width of 1 it moves in by 0.5, and the smaller radius keeps the
    // corners concentric.
    edge.addRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
    // Holds for the highlight too; a brush left set by the caller would fill both outlines and
    // cover the gradient.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(edgeColour(contrast), width));
    painter.drawPath(edge);

    // A pen of 0.6 on a path 1.3 inside covers the band from 1.0 to 1.6, just within a border of
    // width 1.
    const QRectF inner = rect.adjusted(1.3, 1.3, -1.3, -1.3);
    // Fades from nearly opaque white at the top to nothing at the bottom, so the upper edge looks
    // lit.
    QLinearGradient shine(inner.topLeft(), inner.bottomLeft());
    shine.setColorAt(0, QColor(255, 255, 255, static_cast<int>(0.9 * 255)));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    QPainterPath highlight;
    highlight.addRoundedRect(inner, radius - 1.3, radius - 1.3);
    painter.setPen(QPen(QBrush(shine), 0.6));
    painter.drawPath(highlight);
    // Gives the caller back its own pen, brush and render hints.
    painter.restore();
}

} // namespace tazel
