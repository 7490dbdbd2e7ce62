/*
 * Holds one content widget at a time in a top-level window that takes no focus, and converts its
 * frame for the window system. A caller sets the content, reads fittingSize(), places the panel
 * with setFrame() and shows it with orderFront(); orderOut() hides it and keeps content and frame.
 * Setting content also refreshes the mask, which is cut from the content's outline.
 */
#include "TazelKit/Overlay/OverlayPanel.h"

#include "TazelKit/Overlay/OverlayMask.h"
#include "TazelKit/Overlay/ScreenLookup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>

#include <cmath>

namespace tazel {

OverlayPanel::OverlayPanel(Input input, std::shared_ptr<WindowCompositing> compositing)
    : QWidget(nullptr)
    , mask_(new OverlayMask(*this, std::move(compositing))) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    if (input == Input::clickThrough) {
        flags |= Qt::WindowTransparentForInput;
    }
    // On X11 a window that the window manager does not manage shows on every workspace, above
    // ordinary windows, and is never given the focus.
    if (QGuiApplication::platformName() == u"xcb") {
        flags |= Qt::X11BypassWindowManagerHint;
    }
    setWindowFlags(flags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    if (input == Input::clickThrough) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void OverlayPanel::setContent(std::unique_ptr<QWidget> content) {
    if (content_) {
        // Hidden at once because deletion waits for the event loop; left visible, its faces would
        // still count in the mask update below.
        content_->hide();
        content_->deleteLater();
    }
    content_ = content.release();
    if (content_) {
        content_->setParent(this);
        content_->adjustSize();
        content_->move(0, 0);
        // A child given to a window already on screen stays hidden until shown, and the mask skips
        // hidden children.
        content_->show();
    }
    mask_->update();
}

QSizeF OverlayPanel::fittingSize() const {
    if (!content_) {
        return {};
    }
    // A view of fixed size without a layout reports its size through its minimum.
    const QSize hint = content_->sizeHint();
    // A fixed 34 by 34 view without a layout has an invalid hint, so the result is 34 by 34.
    return QSizeF(hint.isValid() ? hint.expandedTo(content_->minimumSize()) : content_->minimumSize());
}

void OverlayPanel::setFrame(const QRectF& frame, double seconds) {
    // This is the target: during a slide, frame() already tells where the panel will end.
    frame_ = frame;
    const QRect geometry = ScreenLookup::toWindowSystem(frame);
    if (auto* running =
            findChild<QPropertyAnimation*>(QStringLiteral("tazelSlide"), Qt::FindDirectChildrenOnly)) {
        // An animation stopped early does not emit finished(), so it is deleted here by hand.
        running->stop();
        running->deleteLater();
    }
    if (seconds > 0 && isVisible()) {
        auto* slide = new QPropertyAnimation(this, "geometry", this);
        slide->setObjectName(QStringLiteral("tazelSlide"));
        slide->setDuration(static_cast<int>(std::lround(seconds * 1000)));
        slide->setEasingCurve(QEasingCurve::Linear);
        slide->setEndValue(geometry);
        QObject::connect(slide, &QPropertyAnimation::finished, slide, &QObject::deleteLater);
        slide->start();
        return;
    }
    setGeometry(geometry);
    if (content_) {
        content_->setGeometry(0, 0, geometry.width(), geometry.height());
    }
    // A change of the content's size alone sends the window no resize event, so the mask is
    // refreshed here.
    mask_->update();
}

void OverlayPanel::orderFront() {
    // A stays-on-top window comes up above the others when shown.
    if (!isVisible()) {
        show();
    }
}

void OverlayPanel::orderOut() {
    hide();
}

bool OverlayPanel::isShaped() const {
    return mask_->isShaping();
}

void OverlayPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    mask_->paintGround(painter);
}

} // namespace tazel
