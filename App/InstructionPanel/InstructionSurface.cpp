#include "App/InstructionPanel/InstructionSurface.h"

#include "App/InstructionPanel/InstructionInk.h"
#include "TazelKit/Overlay/CommandPillFace.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tazel {

InstructionSurface::InstructionSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InstructionSurface::paintShadow(QPainter& painter, const QRectF& frame) {
    paintSoftShadow(painter, frame.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, InstructionInk::shadow(),
                    0.18, 6, QPointF(0, 1));
}

namespace {

QRectF cardIn(const QRect& bounds) {
    return QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5);
}

} // namespace

std::vector<OverlayShape::RoundedRect> InstructionSurface::outline() const {
    return {{cardIn(rect()), cornerRadius}};
}

void InstructionSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardIn(rect());
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(shape, InstructionInk::paper());
    // From the top edge down.
    QLinearGradient wash(card.topLeft(), card.bottomLeft());
    wash.setColorAt(0, TazelPalette::withOpacity(InstructionInk::highlight(), 0.22));
    wash.setColorAt(1, TazelPalette::withOpacity(InstructionInk::petal(), 0.05));
    painter.fillPath(shape, wash);
    painter.setPen(QPen(TazelPalette::withOpacity(InstructionInk::outline(), 0.3), 0.75));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace tazel
