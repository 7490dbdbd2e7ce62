/*
 * Paints one tinted symbol in the middle of a fixed frame. The pixmap is requested at the widget's
 * current pixel ratio on every paint, with SymbolImage's cache keeping repeats cheap. An unknown
 * symbol leaves the frame empty but keeps its size.
 */
#include "TazelKit/Overlay/SymbolView.h"

#include "TazelKit/Overlay/SymbolImage.h"

#include <QPainter>

namespace tazel {

SymbolView::SymbolView(QString name, double side, QSize frame, QColor colour, double opacity, QWidget* parent)
    : QWidget(parent)
    , name_(std::move(name))
    , side_(side)
    , frame_(frame)
    , colour_(colour)
    , opacity_(opacity) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(frame_);
}

void SymbolView::paintEvent(QPaintEvent*) {
    const QPixmap symbol = SymbolImage::render(name_, side_, colour_, devicePixelRatioF());
    if (symbol.isNull()) {
        return;
    }
    QPainter painter(this);
    // Applied while painting, so views that differ only in opacity share one cached pixmap.
    painter.setOpacity(opacity_);
    painter.drawPixmap(QPointF((width() - side_) / 2, (height() - side_) / 2), symbol);
}

} // namespace tazel
