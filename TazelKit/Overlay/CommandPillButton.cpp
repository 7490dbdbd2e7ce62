/*
 * Draws one pill-shaped button and tracks its state. The hovered, saved and focused flags live in
 * the stored face, while the pressed flag is read from the button's own down state when the face
 * is asked for. Press and release drive the easing, whose callback requests repaints. Painting
 * shifts everything by the eased offset, then lays down background, symbol, title and foreground
 * in that order.
 */
#include "TazelKit/Overlay/CommandPillButton.h"

#include "TazelKit/Overlay/DisplayPreferences.h"
#include "TazelKit/Overlay/OverlayText.h"
#include "TazelKit/Overlay/SymbolImage.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tazel {

// `preferences` must not be null, since painting dereferences it. press_ is built from
// preferences_, so the header must keep that member declared first.
CommandPillButton::CommandPillButton(Label label, std::shared_ptr<const DisplayPreferences> preferences,
                                     QWidget* parent)
    : QAbstractButton(parent)
    , label_(std::move(label))
    , preferences_(std::move(preferences))
    , press_(100, preferences_, [this] { update(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label_.title);
    setText(label_.title);
    connect(this, &QAbstractButton::pressed, this, [this] { press_.setDown(true); });
    connect(this, &QAbstractButton::released, this, [this] { press_.setDown(false); });
}

void CommandPillButton::setSaved(bool saved) {
    face_.saved = saved;
    update();
}

void CommandPillButton::setFocusedLook(bool focused) {
    face_.focused = focused;
    update();
}

CommandPillFace CommandPillButton::face() const {
    CommandPillFace face = face_;
    face.pressed = isDown();
    return face;
}

// A title 40.2 wide beside a symbol needs 10 + 12 + 6 + 41 = 69 with padding 5; a symbol alone
// needs 22, as the gap is dropped.
double CommandPillButton::naturalWidth(const Label& label) {
    double width = 2 * label.horizontalPadding;
    if (label.symbolName) {
        width += iconWidth + (label.title.isEmpty() ? 0 : iconSpacing);
    }
    if (!label.title.isEmpty()) {
        width += std::ceil(QFontMetricsF(label.font).horizontalAdvance(label.title));
    }
    return width;
}

QSize CommandPillButton::sizeHint() const {
    const double width = label_.width.value_or(naturalWidth(label_));
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(label_.height)));
}

void CommandPillButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    face_.hovered = true;
    update();
    // Comes last because the listener may replace the pills and schedule this one for deletion.
    if (onHover) {
        onHover();
    }
}

void CommandPillButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    face_.hovered = false;
    update();
}

void CommandPillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(0, pressOffset());
    const QRectF shape(0, 0, width(), label_.height);
    const CommandPillFace drawn = face();
    drawn.paintBackground(painter, shape, *preferences_);

    // The label: symbol and title, centred vertically, leading or centred horizontally.
    const QRectF inner = shape.adjusted(label_.horizontalPadding, 0, -label_.horizontalPadding, 0);
    const bool hasSymbol = label_.symbolName.has_value();
    const double symbolPart = hasSymbol ? iconWidth + (label_.title.isEmpty() ? 0 : iconSpacing) : 0;
    const QFontMetricsF metrics(label_.font);
    // A pill 100 wide with padding 5 and a symbol leaves 90 - 18 = 72 for the title; the max stops
    // a very narrow pill from giving negative room.
    const double titleRoom = std::max(0.0, inner.width() - symbolPart);
    const QString title = metrics.elidedText(label_.title, Qt::ElideRight, titleRoom);
    // Measured again after eliding, so a shortened title is centred by what is actually drawn.
    const double contentWidth =
        symbolPart + (title.isEmpty() ? 0 : std::ceil(metrics.horizontalAdvance(title)));
    double x = label_.centred ? inner.left() + (inner.width() - contentWidth) / 2 : inner.left();
    if (hasSymbol) {
        const QPixmap symbol =
            SymbolImage::render(*label_.symbolName, symbolSide, label_.colour, devicePixelRatioF());
        if (!symbol.isNull()) {
            painter.save();
            painter.setOpacity(label_.symbolOpacity);
            painter.drawPixmap(QPointF(x + (iconWidth - symbolSide) / 2, (shape.height() - symbolSide) / 2),
                               symbol);
            painter.restore();
        }
        // Advances even when the symbol image is null, so the title keeps its place.
        x += symbolPart;
    }
    if (!title.isEmpty()) {
        painter.setFont(label_.font);
        painter.setPen(label_.colour);
        // drawText takes the baseline, not the top: in a 22-point pill, a font of height 14 and
        // ascent 11 puts it at 4 + 11 = 15.
        const double baseline = (shape.height() - metrics.height()) / 2 + metrics.ascent();
        painter.drawText(QPointF(x, baseline), title);
    }
    drawn.paintForeground(painter, shape, *preferences_, press_.amount());
}

} // namespace tazel
