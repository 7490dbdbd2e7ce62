/*
 * Switches a window between shaped and unshaped through the single routine update(). Compositing
 * changes, the window's resize, show and layout events, and the owner's own calls all lead there.
 * It works from the current state each time, so repeated calls give the same result; shaping_
 * records the outcome and tells paintGround() whether to fill.
 */
#include "TazelKit/Overlay/OverlayMask.h"

#include "TazelKit/Overlay/OverlayShape.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QEvent>
#include <QPainter>

namespace tazel {

OverlayMask::OverlayMask(QWidget& window, std::shared_ptr<WindowCompositing> compositing)
    : QObject(&window)
    , window_(&window)
    , compositing_(std::move(compositing)) {
    if (compositing_) {
        observation_ = compositing_->observe([this](bool) { update(); });
    }
    window.installEventFilter(this);
}

OverlayMask::~OverlayMask() = default;

void OverlayMask::update() {
    if (!window_) {
        return;
    }
    const bool composited = !compositing_ || compositing_->isActive();
    if (composited) {
        // Only a window shaped earlier has a mask to clear, so the composited case normally costs
        // no repaint.
        if (shaping_) {
            shaping_ = false;
            window_->clearMask();
            window_->update();
        }
        return;
    }
    QRegion shape = OverlayShape::region(OverlayShape::outline(*window_)) & window_->rect();
    if (shape.isEmpty()) {
        // An empty mask is no mask at all: one pixel of ground stands for nothing to show.
        shape = QRegion(0, 0, 1, 1);
    }
    // An unchanged shape is not set again, which spares a repaint when an event alters nothing.
    if (!shaping_ || window_->mask() != shape) {
        shaping_ = true;
        window_->setMask(shape);
        window_->update();
    }
}

void OverlayMask::paintGround(QPainter& painter) const {
    if (shaping_ && window_) {
        painter.fillRect(window_->rect(), TazelPalette::paper());
    }
}

bool OverlayMask::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                               event->type() == QEvent::LayoutRequest)) {
        update();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tazel
