/*
 * Paints one tab as a button and turns a click into a request to the navigation model. The checked
 * state serves as the selected state but is never left to the click: the model announces the new
 * tab, and its observer then sets each button through `setSelected`. Hover is tracked here because
 * the painted face needs it as an input.
 */
#include "App/SettingsWindow/SettingsToolbarButton.h"

#include "App/SettingsWindow/SettingsNavigation.h"
#include "TazelKit/Overlay/OverlayFont.h"
#include "TazelKit/Overlay/SymbolImage.h"
#include "TazelKit/Overlay/TazelControlFace.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QPainter>

namespace tazel {

SettingsToolbarButton::SettingsToolbarButton(SettingsTab tab, SettingsNavigation& navigation,
                                             std::shared_ptr<const DisplayPreferences> display,
                                             QWidget* parent)
    : QAbstractButton(parent)
    , tab_(tab)
    , display_(std::move(display)) {
    setText(tab.title());
    setAccessibleName(tab.title());
    setToolTip(tab.title());
    setCheckable(true);
    setAutoExclusive(false);
    setFixedSize(itemSize);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The model decides what is selected; a click only asks for the tab.
    connect(this, &QAbstractButton::clicked, this, [this, &navigation] {
        setChecked(!isChecked()); // undoes the click's own toggle
        navigation.selectedTab.set(tab_);
    });
}

void SettingsToolbarButton::setSelected(bool selected) {
    // `setChecked` can emit `toggled` but not `clicked`, so showing a selection does not ask the
    // model for the tab again.
    setChecked(selected);
    update();
}

void SettingsToolbarButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void SettingsToolbarButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

void SettingsToolbarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    TazelControlFace face;
    face.primary = isSelected();
    face.pressed = isDown();
    face.hovered = hovered_;
    // One point of room on every edge, and room for the shadow below the face.
    const QRectF shape = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -3);
    // Moves the origin for everything drawn after it, so the symbol and title shift together with
    // the face.
    painter.translate(0, face.offset());
    face.paint(painter, shape, *display_);
    const QColor ink = isSelected() ? TazelPalette::buttonInk() : TazelPalette::ink();
    // At 88 by 54 the face is centred on (44, 26.25), which puts this box at 13 to 75 across and
    // 9.25 to 43.25 down. The symbol fills its top 20 and the title starts at 30.25.
    const QRectF label(shape.center().x() - 31, shape.center().y() - 17, 62, 34);
    const double side = 20;
    // Rendered for the screen's pixel ratio, so the symbol stays sharp on scaled displays.
    painter.drawPixmap(QPointF(label.center().x() - side / 2, label.top()),
                       SymbolImage::render(tab_.symbol(), side, ink, devicePixelRatioF()));
    painter.setFont(overlayFont(11, QFont::Medium));
    painter.setPen(ink);
    // Ten wider than the box on either side, which gives longer titles 82 in place of 62.
    painter.drawText(QRectF(label.left() - 10, label.top() + side + 1, label.width() + 20, 14),
                     Qt::AlignCenter, text());
}

} // namespace tazel
