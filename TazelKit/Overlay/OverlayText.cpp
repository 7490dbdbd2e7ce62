/*
 * Measures and paints wrapped text through one shared line-breaking routine. The size hint and the
 * painting both lay the text out at the stored width, not at the widget's current one, so the
 * lines painted are the lines that were measured.
 */
#include "TazelKit/Overlay/OverlayText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace tazel {

namespace {

// Lays the text out in lines of `width`; returns the height used.
double layOut(QTextLayout& layout, double width, double lineSpacing) {
    QTextOption option;
    // Breaks between words where possible; a single word wider than the line is split inside, so
    // it cannot run past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    bool first = true;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The spacing goes between lines only: three lines of height 16 with a spacing of 2 use 16
        // + 2 + 16 + 2 + 16 = 52.
        if (!first) {
            y += lineSpacing;
        }
        first = false;
        // The width decides how much text the line takes, so it has to be set before the height is
        // read and the next line is created.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

OverlayText::OverlayText(QString text, QFont font, QColor colour, double width, double lineSpacing,
                         QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , font_(std::move(font))
    , colour_(colour)
    , width_(width)
    , lineSpacing_(lineSpacing) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double OverlayText::singleLineWidth(const QString& text, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

double OverlayText::wrappedHeight(const QString& text, const QFont& font, double width, double lineSpacing) {
    // QTextLayout makes one line even for an empty text, which would give it a line's height.
    if (text.isEmpty()) {
        return 0;
    }
    QTextLayout layout(text, font);
    return layOut(layout, width, lineSpacing);
}

QSize OverlayText::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(width_)),
                 static_cast<int>(std::ceil(wrappedHeight(text_, font_, width_, lineSpacing_))));
}

void OverlayText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(colour_);
    QTextLayout layout(text_, font_);
    const double used = layOut(layout, width_, lineSpacing_);
    // Centred vertically when the row gives more room than the lines need.
    const double top = std::max(0.0, (height() - used) / 2);
    layout.draw(&painter, QPointF(0, top));
}

} // namespace tazel
