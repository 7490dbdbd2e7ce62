/*
 * Plays pixel-art frames with a single-shot timer that is rearmed for each step, so steps can
 * differ in length. reconcile() is the way into playback: it asks mayAnimate() and then starts at
 * step 0, leaves a running animation alone, or stops on the rest frame. Showing, reparenting and
 * changes in the enclosing window's state or exposure lead back to it, the window's events
 * arriving through an event filter. Images are made per style on first need and kept.
 */
#include "TazelKit/Overlay/TazelPixelLoaderView.h"

#include <QEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

namespace tazel {

TazelPixelLoaderView::TazelPixelLoaderView(std::shared_ptr<const TazelPixelArtwork> artwork, QWidget* parent)
    : QWidget(parent)
    , artwork_(std::move(artwork)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stepTimer_.setSingleShot(true);
    connect(&stepTimer_, &QTimer::timeout, this, [this] {
        if (animating_ && artwork_) {
            showStep((step_ + 1) % artwork_->sequence.size());
        }
    });
    stop();
}

TazelPixelLoaderView::~TazelPixelLoaderView() {
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
}

const std::vector<QImage>& TazelPixelLoaderView::frames() const {
    const auto index = static_cast<size_t>(style_);
    // The flag is kept apart from the images because an empty list is a possible outcome; judging
    // by emptiness would rasterise the artwork again on each call.
    if (!made_[index]) {
        made_[index] = true;
        if (artwork_) {
            images_[index] = artwork_->images(style_ != Style::normal, style_ == Style::contrastDark);
        }
    }
    return images_[index];
}

void TazelPixelLoaderView::setStyle(Style style) {
    if (style == style_) {
        return;
    }
    style_ = style;
    // Playback stays off after this, so the caller has to run reconcile() to resume it.
    stop();
}

bool TazelPixelLoaderView::mayAnimate() const {
    if (reduceMotion_ || !artwork_ || !isVisible()) {
        return false;
    }
    const QWidget* top = window();
    if (!top || !top->isVisible() || top->isMinimized()) {
        return false;
    }
    if (const QWindow* handle = top->windowHandle(); handle && !handle->isExposed()) {
        return false;
    }
    // images() leaves out frames it cannot draw, which would shift the indices that the sequence
    // uses, so playback needs one image for each frame.
    return frames().size() == artwork_->frames.size();
}

void TazelPixelLoaderView::reconcile() {
    if (!mayAnimate()) {
        stop();
        return;
    }
    if (animating_) {
        return;
    }
    animating_ = true;
    showStep(0);
}

void TazelPixelLoaderView::stop() {
    animating_ = false;
    stepTimer_.stop();
    const auto& images = frames();
    if (artwork_ && artwork_->restFrame >= 0 && static_cast<size_t>(artwork_->restFrame) < images.size()) {
        frame_ = artwork_->restFrame;
    } else {
        frame_ = -1;
    }
    update();
}

// Needs artwork and a step below the length of both the sequence and the durations. Rearming the
// timer here is what keeps the animation going.
void TazelPixelLoaderView::showStep(size_t step) {
    step_ = step;
    frame_ = artwork_->sequence[step];
    update();
    stepTimer_.start(static_cast<int>(std::lround(artwork_->durations[step])));
}

void TazelPixelLoaderView::paintEvent(QPaintEvent*) {
    const auto& images = frames();
    if (frame_ < 0 || static_cast<size_t>(frame_) >= images.size()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Aspect fit, whole pixels stay square.
    const double side = std::min(width(), height());
    // Spare space is split evenly: a 20 x 16 view gives a side of 16 and a target starting at x =
    // 2.
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    painter.drawImage(target, images[static_cast<size_t>(frame_)]);
}

void TazelPixelLoaderView::watchWindow() {
    QWidget* top = window();
    if (top == watchedWindow_) {
        return;
    }
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
    watchedWindow_ = top;
    if (top && top != this) {
        top->installEventFilter(this);
    }
}

void TazelPixelLoaderView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchWindow();
    reconcile();
}

void TazelPixelLoaderView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stop();
}

bool TazelPixelLoaderView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        // A new parent can mean a new top-level window, so the filter moves before reconcile()
        // judges visibility.
        watchWindow();
        reconcile();
    }
    return QWidget::event(event);
}

bool TazelPixelLoaderView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_) {
        switch (event->type()) {
        case QEvent::Close:
            // The event arrives while the window is still visible, so reconcile() could decide to
            // keep playing here.
            stop();
            break;
        case QEvent::WindowStateChange:
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
            // Let the window finish the change before deciding.
            QMetaObject::invokeMethod(this, &TazelPixelLoaderView::reconcile, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tazel
