/*
 * Wraps one content widget in a padded pill with a faint shadow and a transparent border. The
 * constructor sets the geometry through layout margins, and pillRect() takes the same border off
 * again, so the painted pill and the reported outline agree. With `drawsFace` off, only the shadow
 * is painted here.
 */
#include "TazelKit/Overlay/OverlaySurface.h"

#include "TazelKit/Overlay/CommandPillFace.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tazel {

// `content` must not be null. Its pointer is released here and the widget reparented below, after
// which Qt deletes it together with the surface.
OverlaySurface::OverlaySurface(std::unique_ptr<QWidget> content, Style style,
                               std::shared_ptr<const DisplayPreferences> preferences, QWidget* parent)
    : QWidget(parent)
    , style_(style)
    , preferences_(std::move(preferences))
    , content_(content.release()) {
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, TazelPalette::ink());
    colours.setColor(QPalette::Text, TazelPalette::ink());
    colours.setColor(QPalette::ButtonText, TazelPalette::ink());
    colours.setColor(QPalette::Highlight, TazelPalette::agent());
    setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    // With the default style the margins are 9 + 5 = 14 and 9 + 3 = 12, so content of 100 x 20
    // gives a surface of 128 x 44 and a pill of 110 x 26.
    const int horizontal = margin + static_cast<int>(std::lround(style_.horizontalPadding));
    const int vertical = margin + static_cast<int>(std::lround(style_.verticalPadding));
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->setSpacing(0);
    // Keeps the surface at the layout's size hint, so it follows the content when that grows or
    // shrinks.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    content_->setParent(this);
    layout->addWidget(content_);
}

QRectF OverlaySurface::pillRect() const {
    return QRectF(rect()).adjusted(margin, margin, -margin, -margin);
}

std::vector<OverlayShape::RoundedRect> OverlaySurface::outline() const {
    return {{pillRect(), CommandPillFace::cornerRadius}};
}

void OverlaySurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF pill = pillRect();
    paintSoftShadow(painter, pill, CommandPillFace::cornerRadius, TazelPalette::shadow(), 0.07, 2,
                    QPointF(0, 1));
    if (style_.drawsFace) {
        CommandPillFace face;
        face.saved = style_.confirmed;
        face.paintBackground(painter, pill, *preferences_);
        face.paintForeground(painter, pill, *preferences_);
    }
}

} // namespace tazel
