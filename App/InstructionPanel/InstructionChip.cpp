/*
 * Draws a flat button whose title is stored as the base class's text, so measuring, painting and
 * the click signals share one string. The title's measured width feeds the size hint, while
 * painting fits the title to whatever width the chip was really given.
 */
#include "App/InstructionPanel/InstructionChip.h"

#include "App/InstructionPanel/InstructionInk.h"
#include "App/InstructionPanel/InstructionPanelLayout.h"
#include "TazelKit/Overlay/OverlayFont.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tazel {

InstructionChip::InstructionChip(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setFont(overlayFont(fontSize));
    setCursor(Qt::ArrowCursor);
    // A click must not take the keyboard away from the field being typed in.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTitle(title);
}

void InstructionChip::setTitle(const QString& title) {
    setText(title);
    updateGeometry();
    update();
}

// Rounded up, so a title measuring 42.3 counts as 43 and is not cut for a fraction of a point.
double InstructionChip::naturalWidth() const {
    return std::ceil(QFontMetricsF(font()).horizontalAdvance(text()));
}

QSize InstructionChip::sizeHint() const {
    const double width = InstructionPanelLayout::chipWidth(naturalWidth());
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(InstructionPanelLayout::chipHeight));
}

void InstructionChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.5 pen, so the outline's outer edge falls on the widget's edge instead of
    // being clipped.
    const QRectF face = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(face, cornerRadius, cornerRadius);
    painter.fillPath(shape, TazelPalette::withOpacity(InstructionInk::highlight(), isDown() ? 0.4 : 0.18));
    painter.setPen(QPen(TazelPalette::withOpacity(InstructionInk::outline(), 0.3), 0.5));
    painter.drawPath(shape);

    painter.setPen(InstructionInk::ink());
    painter.setFont(font());
    const QRectF textArea = face.adjusted(4, 0, -4, 0);
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textArea.width());
    painter.drawText(textArea, Qt::AlignCenter, shown);
}

} // namespace tazel
