/*
 * Presents a correction as a pill that can open into a review card, reusing one panel and
 * replacing its content. Each new request first hides the previous one, which cancels its timer
 * and raises the generation number that the view's callbacks compare with their own. Opening the
 * card keeps the generation and rebuilds the view in its larger form. Closures hold a weak
 * reference to a shared pointer that the destructor clears.
 */
#include "TazelKit/Overlay/FixPillController.h"

#include "TazelKit/Overlay/FixReviewView.h"

#include <algorithm>
#include <cmath>

namespace tazel {

namespace {

constexpr double edgeInset = 4;
constexpr double fieldGap = 2;

} // namespace

FixPillController::FixPillController(OverlayEnvironment environment)
    : environment_(std::move(environment))
    , self_(std::make_shared<FixPillController*>(this)) {
}

// Clears the shared pointer for a closure that has already locked it; later locks fail once the
// last owner is gone.
FixPillController::~FixPillController() {
    *self_ = nullptr;
}

bool FixPillController::isVisible() const {
    return panel_ && panel_->isVisible();
}

void FixPillController::show(const QRectF& anchor, const QString& original, const QString& result,
                             double autoHideAfter, std::function<void()> onApply) {
    configure(anchor, original, result, false, autoHideAfter, std::move(onApply));
}

void FixPillController::showConfirmation(const QRectF& anchor, const QString& original, const QString& result,
                                         std::function<void()> onUndo) {
    configure(anchor, original, result, true, confirmationSeconds, std::move(onUndo));
}

void FixPillController::hide() {
    // Raising the number disables the callbacks of the view on show, even if a click reaches them
    // later.
    generation_ += 1;
    if (hideTask_) {
        hideTask_->cancel();
    }
    if (panel_) {
        panel_->orderOut();
    }
    action_ = nullptr;
}

void FixPillController::configure(const QRectF& anchor, const QString& original, const QString& result,
                                  bool applied, double duration, std::function<void()> action) {
    // Must come before the fields are set: hide clears the action and cancels the previous timer,
    // which would otherwise close the new pill.
    hide();
    anchor_ = anchor;
    original_ = original;
    result_ = result;
    applied_ = applied;
    action_ = std::move(action);
    expanded_ = false;
    present();
    // A negative or not-a-number duration hides on the next turn; an infinite one never.
    std::weak_ptr<FixPillController*> weak = self_;
    hideTask_ = environment_.scheduler->after(std::isnan(duration) ? 0 : duration, [weak] {
        const auto self = weak.lock();
        if (self && *self) {
            (*self)->hide();
        }
    });
}

void FixPillController::present() {
    if (!panel_) {
        panel_ = std::make_unique<OverlayPanel>(OverlayPanel::Input::clickable, environment_.compositing);
    }
    const unsigned long long generation = generation_;
    std::weak_ptr<FixPillController*> weak = self_;
    // Each closure acts only for the presentation it was built for.
    const auto live = [weak, generation]() -> FixPillController* {
        const auto self = weak.lock();
        return self && *self && (*self)->generation_ == generation ? *self : nullptr;
    };
    FixReviewView::Callbacks callbacks;
    // Cancels the timer so that the card stays open for reading. No hide takes place, so the
    // generation and the stored action remain valid for the rebuilt view.
    callbacks.onReview = [live] {
        if (FixPillController* self = live()) {
            if (self->hideTask_) {
                self->hideTask_->cancel();
            }
            self->expanded_ = true;
            self->present();
        }
    };
    callbacks.onAction = [live] {
        if (FixPillController* self = live()) {
            // Taken out first because hide clears the stored action. Running it last lets the
            // caller's closure present another pill without this hide removing it.
            auto action = std::exchange(self->action_, nullptr);
            self->hide();
            if (action) {
                action();
            }
        }
    };
    callbacks.onDismiss = [live] {
        if (FixPillController* self = live()) {
            self->hide();
        }
    };
    panel_->setContent(std::make_unique<FixReviewView>(
        FixReviewView::Review{
            .original = original_, .result = result_, .applied = applied_, .expanded = expanded_},
        std::move(callbacks), environment_.preferences));
    const QSizeF size = panel_->fittingSize();

    const auto screen = ScreenLookup::intersecting(*environment_.screens, anchor_);
    // With no matching screen the anchor itself serves as the limits for placement.
    const QRectF visible = screen ? screen->visibleFrame : anchor_;
    const bool wasVisible = panel_->isVisible();
    panel_->setFrame(frame(size, anchor_, visible));
    // Opening the card finds the panel already on screen: it is resized in place and does not fade
    // in again.
    if (wasVisible) {
        return;
    }
    panel_->setWindowOpacity(0);
    panel_->orderFront();
    environment_.fader->fade(*panel_, 1, environment_.preferences->reduceMotion() ? 0 : fadeInSeconds,
                             nullptr);
}

// For a field at x 100, y 500, 200 wide and 20 high, a pill of 80 by 24 lands at x 220, y 474.
// With the field at y 20 on a screen starting at 0, y would be -6, below the limit of 4, so the
// pill goes above at 42.
QRectF FixPillController::frame(QSizeF size, QRectF field, QRectF visible) {
    const double w = size.width();
    const double h = size.height();
    // y grows upwards: top() is the lower edge, bottom() the upper one.
    double y = field.top() - h - fieldGap;
    if (y < visible.top() + edgeInset) {
        y = field.bottom() + fieldGap;
    }
    const double x =
        std::min(visible.right() - w - edgeInset, std::max(field.right() - w, visible.left() + edgeInset));
    // The lower limit is applied last, so a card too tall for the screen keeps its lower edge
    // inside.
    y = std::max(visible.top() + edgeInset, std::min(visible.bottom() - h - edgeInset, y));
    return QRectF(x, y, w, h);
}

} // namespace tazel
