/*
 * Draws a push button from its emphasis and its live state. Qt's pressed and released signals
 * drive the easing, which asks for a repaint at each step, and painting collects the state into a
 * control face and sets the title on it. Font, colour, padding and size are all derived from the
 * emphasis on demand, so nothing has to be kept in step.
 */
#include "TazelKit/Overlay/TazelButton.h"

#include "TazelKit/Overlay/DisplayPreferences.h"
#include "TazelKit/Overlay/OverlayFont.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tazel {

// The easing gets the member `preferences_`, because the parameter has been moved from by then;
// `preferences_` must therefore stay declared before `press_`.
TazelButton::TazelButton(const QString& title, Emphasis emphasis,
                         std::shared_ptr<const DisplayPreferences> preferences, QWidget* parent)
    : QAbstractButton(parent)
    , emphasis_(emphasis)
    , preferences_(std::move(preferences))
    , press_(120, preferences_, [this] { update(); }) {
    setText(title);
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::pressed, this, [this] { press_.setDown(isEnabled()); });
    connect(this, &QAbstractButton::released, this, [this] { press_.setDown(false); });
}

void TazelButton::setEmphasis(Emphasis emphasis) {
    emphasis_ = emphasis;
    // The emphasis changes font weight and padding, and so the size hint; the layout has to ask
    // for it again.
    updateGeometry();
    update();
}

TazelControlFace TazelButton::face() const {
    TazelControlFace face;
    face.primary = emphasis_ == Emphasis::primary;
    face.quiet = emphasis_ == Emphasis::quiet;
    // Enabled state is checked here and not where hover is recorded, so a button enabled under the
    // pointer shows its hovered look without a new enter event.
    face.pressed = isDown() && isEnabled();
    face.hovered = hovered_ && isEnabled();
    return face;
}

QFont TazelButton::titleFont() const {
    return overlayFont(13, emphasis_ == Emphasis::quiet ? QFont::Normal : QFont::DemiBold);
}

QColor TazelButton::titleColour() const {
    return emphasis_ == Emphasis::primary ? TazelPalette::buttonInk() : TazelPalette::ink();
}

QMargins TazelButton::padding() const {
    return emphasis_ == Emphasis::quiet ? QMargins(3, 2, 3, 2) : QMargins(12, 7, 12, 7);
}

QSize TazelButton::sizeHint() const {
    const QFontMetricsF metrics(titleFont());
    const QMargins pad = padding();
    // The text is rounded up before the padding is added: a title 40.2 wide needs 41 + 12 + 12 =
    // 65 when not quiet.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + pad.left() + pad.right(),
                 static_cast<int>(std::ceil(metrics.height())) + pad.top() + pad.bottom());
}

void TazelButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void TazelButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

void TazelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const TazelControlFace drawn = face();
    // The shadow needs room below the face; the face fills the rest.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2);
    // Face and title sink together by up to 1 point. In a button 30 high the face ends at 28, and
    // at 29 when fully pressed, so it still fits the widget.
    painter.translate(0, press_.amount());
    drawn.paint(painter, shape, *preferences_);
    painter.setFont(titleFont());
    painter.setPen(titleColour());
    painter.drawText(shape, Qt::AlignCenter, text());
}

} // namespace tazel
