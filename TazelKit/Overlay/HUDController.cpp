/*
 * Shows a short status panel, either a working note beside the text caret or a message near an
 * anchor, and fades it in and out. Each show or hide request first cancels pending timers and
 * raises the generation, so a late fade completion cannot close a newer panel. The model's state
 * is set before presenting, because the view and the placement rule are both chosen from it. The
 * last resolved anchor is kept for messages that bring none.
 */
#include "TazelKit/Overlay/HUDController.h"

#include "TazelKit/Overlay/HUDView.h"
#include "TazelKit/Overlay/WindowAnchor.h"

#include <cmath>

namespace tazel {

namespace {

constexpr double edgeInset = 4;
// Taken off each side of the panel frame to get the inner area that the placement rules work with.
constexpr double surfaceMargin = 9;

} // namespace

HUDController::HUDController(OverlayEnvironment environment)
    : environment_(std::move(environment))
    , self_(std::make_shared<HUDController*>(this)) {
}

HUDController::~HUDController() {
    // Pending steps go with their handles; a fade completion still on its way finds no controller.
    *self_ = nullptr;
}

bool HUDController::isPanelVisible() const {
    return panel_ && panel_->isVisible();
}

// Timers can be cancelled through their handles; a running fade cannot be reached that way here,
// so its completion checks the generation.
void HUDController::cancelPendingTransitions() {
    generation_ += 1;
    if (hideTask_) {
        hideTask_->cancel();
    }
    if (presentationTask_) {
        presentationTask_->cancel();
    }
}

// Without an anchor the position depends on where the pointer is at the moment of the call.
QRectF HUDController::resolve(std::optional<QRectF> anchor) const {
    if (anchor) {
        return *anchor;
    }
    return WindowAnchor::atPointer(environment_.screens->mouseLocation());
}

void HUDController::ensurePanel() {
    if (!panel_) {
        panel_ = std::make_unique<OverlayPanel>(OverlayPanel::Input::clickThrough, environment_.compositing);
        panel_->resize(160, 44);
    }
}

// Builds a panel and a sample view ahead of the first use without ordering the panel to the front.
// It does nothing once a panel exists or a state is set, so it cannot replace content in use, and
// it leaves the model hidden.
void HUDController::prepare() {
    if (panel_ || model_.state.value().kind != HUDModel::State::Kind::hidden) {
        return;
    }
    auto warmUp =
        HUDView::make(HUDModel::State::working(QStringLiteral("Reading…")), environment_.preferences);
    warmUp->adjustSize();
    ensurePanel();
    panel_->setContent(std::move(warmUp));
}

void HUDController::showWorking(const QString& text, std::optional<QRectF> anchor, double delay) {
    cancelPendingTransitions();
    const QRectF resolved = resolve(anchor);
    // Resolved now rather than when the delay ends, so a moving pointer does not shift the panel,
    // and a message sent in the meantime can use the same place.
    lastAnchor_ = resolved;
    // Written as a negation so that zero, negative and not-a-number delays all present at once,
    // without a fade.
    if (!(delay > 0)) {
        model_.state.set(HUDModel::State::working(text));
        present(resolved, false);
        return;
    }
    std::weak_ptr<HUDController*> weak = self_;
    presentationTask_ = environment_.scheduler->after(delay, [weak, text, resolved] {
        const auto self = weak.lock();
        if (!self || !*self) {
            return;
        }
        (*self)->model_.state.set(HUDModel::State::working(text));
        (*self)->present(resolved, true);
    });
}

void HUDController::showMessage(const QString& text, std::optional<QString> symbol,
                                std::optional<QRectF> anchor, double duration) {
    cancelPendingTransitions();
    model_.state.set(HUDModel::State::message(text, std::move(symbol)));
    // Tries the given anchor, then the last one, and finally the pointer through resolve.
    present(anchor ? anchor : lastAnchor_, true);
    std::weak_ptr<HUDController*> weak = self_;
    hideTask_ = environment_.scheduler->after(duration, [weak] {
        const auto self = weak.lock();
        if (self && *self) {
            (*self)->hide();
        }
    });
}

void HUDController::hide() {
    cancelPendingTransitions();
    // Read after the cancellation raised it, so the completion matches only while no later request
    // has come in.
    const unsigned long long generation = generation_;
    // With nothing on screen there is no fade to wait for. This also covers a working note whose
    // delay was still running.
    if (!isPanelVisible()) {
        model_.state.set(HUDModel::State::hidden());
        return;
    }
    const double seconds = environment_.preferences->reduceMotion() ? 0 : fadeOutSeconds;
    std::weak_ptr<HUDController*> weak = self_;
    environment_.fader->fade(*panel_, 0, seconds, [weak, generation] {
        const auto self = weak.lock();
        if (!self || !*self || (*self)->generation_ != generation) {
            return;
        }
        (*self)->panel_->orderOut();
        (*self)->model_.state.set(HUDModel::State::hidden());
    });
}

void HUDController::present(std::optional<QRectF> anchor, bool animated) {
    ensurePanel();
    panel_->setContent(HUDView::make(model_.state.value(), environment_.preferences));
    const QSizeF size = panel_->fittingSize();
    const QRectF resolved = resolve(anchor);
    lastAnchor_ = resolved;

    const auto screen = ScreenLookup::containing(*environment_.screens, resolved.center());
    if (model_.state.value().kind == HUDModel::State::Kind::working) {
        const auto frame = screen ? workingFrame(size, resolved, screen->visibleFrame) : std::nullopt;
        // A working note with no fitting place beside the caret is taken off screen, though the
        // state remains working and the anchor is kept for a following message.
        if (!frame) {
            panel_->orderOut();
            return;
        }
        show(*frame, animated);
        return;
    }
    show(messageFrame(size, resolved, screen ? std::optional<QRectF>(screen->visibleFrame) : std::nullopt),
         animated);
}

void HUDController::show(const QRectF& frame, bool animated) {
    // A hidden panel is placed and made transparent before it is ordered front, so that it does
    // not flash at full opacity. A visible one moves at its present opacity, and the fade below
    // brings it back to 1 even if it was fading out.
    if (!panel_->isVisible()) {
        panel_->setFrame(frame);
        panel_->setWindowOpacity(0);
        panel_->orderFront();
    } else {
        panel_->setFrame(frame);
        panel_->update();
    }
    const double seconds = animated && !environment_.preferences->reduceMotion() ? fadeInSeconds : 0;
    environment_.fader->fade(*panel_, 1, seconds, nullptr);
}

// Accepts only a caret-like anchor, at most 4 wide and between 0 and 200 high. The size must
// exceed 18, twice the margin, or no inner area would remain. A caret at x 100, y 300, 2 by 20,
// with a panel of 100 by 44 gives x 98, y 288; the inner area starts at 107, 5 right of the caret.
std::optional<QRectF> HUDController::workingFrame(QSizeF size, QRectF caret, QRectF visible) {
    const auto finite = [](double value) { return std::isfinite(value); };
    if (!finite(caret.x()) || !finite(caret.y()) || !finite(caret.width()) || !finite(caret.height()) ||
        caret.width() < 0 || caret.width() > 4 || !(caret.height() > 0) || !(caret.height() < 200) ||
        !finite(size.width()) || !finite(size.height()) || !(size.width() > 18) || !(size.height() > 18)) {
        return std::nullopt;
    }
    const double w = size.width();
    const double h = size.height();
    double x = caret.right() - 4;
    const double y = caret.center().y() - h / 2;
    const QRectF safe = visible.adjusted(edgeInset, edgeInset, -edgeInset, -edgeInset);
    auto inner = [&] {
        return QRectF(x, y, w, h).adjusted(surfaceMargin, surfaceMargin, -surfaceMargin, -surfaceMargin);
    };
    // Switches to the left side when the right has no room. For a caret at x 950 on a screen 1000
    // wide, the inner right edge would be 1039 against a limit of 996, so x becomes 854 and the
    // inner area ends at 945, again 5 away.
    if (safe.right() < inner().right()) {
        x = caret.left() - 5 - w + surfaceMargin;
    }
    const QRectF visibleInner = inner();
    // The lambda reads the updated x, so this tests the side finally chosen. Only the inner area
    // has to fit; the outer margin may cross the limits.
    if (visibleInner.left() >= safe.left() && visibleInner.right() <= safe.right() &&
        visibleInner.top() >= safe.top() && visibleInner.bottom() <= safe.bottom()) {
        return QRectF(x, y, w, h);
    }
    return std::nullopt;
}

// Places a message below the anchor, its inner left edge aligned with the anchor's. An anchor at x
// 100, y 500 and a size of 120 by 50 give x 91, y 452. Without a screen this position is returned
// unclamped.
QRectF HUDController::messageFrame(QSizeF size, QRectF anchor, std::optional<QRectF> visible) {
    const double w = size.width();
    const double h = size.height();
    // In these coordinates y grows upwards: QRectF's top() is the lower edge.
    double x = anchor.left() - surfaceMargin;
    double y = anchor.top() - h + 2;
    if (visible) {
        const double minX = visible->left();
        const double maxX = visible->right();
        const double minY = visible->top();
        const double maxY = visible->bottom();
        x = std::max(x, minX + edgeInset);
        x = std::min(x, maxX - w - edgeInset);
        // Too little room below moves the frame above the anchor. The clamps that follow may still
        // shift it over the anchor when neither side has room.
        if (y < minY + edgeInset) {
            y = anchor.bottom() + edgeInset;
        }
        y = std::min(y, maxY - h - edgeInset);
        // The order decides for oversized messages: vertically the lower limit wins, horizontally
        // the right one.
        y = std::max(y, minY + edgeInset);
    }
    return QRectF(x, y, w, h);
}

} // namespace tazel
