/*
 * Shows one of three onboarding pages, chosen by the model's step, and keeps it in line with the
 * model and the display preferences. A change signal reaches scheduleRefresh, which posts one
 * refresh to the event loop; refresh updates the page of the current step and then brings it
 * forward. Showing and hiding the view start and stop the model's polling, and hiding also cancels
 * a try. Return goes to the current step's default button.
 */
#include "App/Onboarding/OnboardingView.h"

#include "App/Onboarding/OnboardingAccessibilityPage.h"
#include "App/Onboarding/OnboardingDonePage.h"
#include "App/Onboarding/OnboardingModel.h"
#include "App/Onboarding/OnboardingTryItPage.h"
#include "TazelKit/Overlay/DisplayPreferences.h"
#include "TazelKit/Overlay/OverlayFont.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStackedLayout>

namespace tazel {

OnboardingView::OnboardingView(std::shared_ptr<OnboardingModel> model, OnboardingLook look,
                               Accessibility& accessibility, Clock& clock,
                               std::optional<double> permissionPreviewProgress, QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model))
    , look_(std::move(look)) {
    setFixedSize(contentSize);
    setFont(overlayFont(13));
    setPalette(lightPalette(look_));
    setAutoFillBackground(true);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(32, 32, 32, 32);
    frame->setSpacing(0);
    pages_ = new QStackedLayout();
    frame->addLayout(pages_);
    tryIt_ = new OnboardingTryItPage(model_, look_, this);
    accessibility_ =
        new OnboardingAccessibilityPage(model_, look_, accessibility, clock, permissionPreviewProgress, this);
    done_ = new OnboardingDonePage(model_, look_, this);
    pages_->addWidget(tryIt_);
    pages_->addWidget(accessibility_);
    pages_->addWidget(done_);

    modelSubscription_ = model_->objectWillChange().subscribe([this] { scheduleRefresh(); });
    // Without preferences there is no second subscription, and only model changes schedule a
    // refresh.
    if (look_.preferences) {
        preferencesSubscription_ = look_.preferences->changed().subscribe([this] { scheduleRefresh(); });
    }
    // Runs directly, so the right page is in front before the view is first shown; the stacked
    // layout would otherwise start on the page added first.
    refresh();
}

OnboardingView::~OnboardingView() = default;

QPalette OnboardingView::lightPalette(const OnboardingLook& look) {
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, TazelPalette::paper());
        palette.setColor(group, QPalette::WindowText, look.ink);
        palette.setColor(group, QPalette::Base, TazelPalette::raised());
        palette.setColor(group, QPalette::AlternateBase, TazelPalette::paper());
        palette.setColor(group, QPalette::Text, look.ink);
        palette.setColor(group, QPalette::Button, TazelPalette::neutralTop());
        palette.setColor(group, QPalette::ButtonText, look.ink);
        palette.setColor(group, QPalette::Highlight, TazelPalette::withOpacity(look.accent, 0.25));
        palette.setColor(group, QPalette::HighlightedText, look.ink);
        palette.setColor(group, QPalette::Link, look.accent);
        palette.setColor(group, QPalette::ToolTipBase, TazelPalette::raised());
        palette.setColor(group, QPalette::ToolTipText, look.ink);
        palette.setColor(group, QPalette::PlaceholderText, look.secondary);
        palette.setColor(group, QPalette::Light, TazelPalette::raised());
        palette.setColor(group, QPalette::Mid, TazelPalette::rule());
        palette.setColor(group, QPalette::Dark, TazelPalette::neutralEdge());
    }
    // Must follow the loop, which has just given the disabled group `ink` for these two roles.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, look.secondary);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, look.secondary);
    return palette;
}

QWidget* OnboardingView::currentPage() const {
    return pages_->currentWidget();
}

// Goes by the model's step, not the page in front. Between a model change and the posted refresh
// the two can differ; the button found then sits on a hidden page, and the visibility check in
// keyPressEvent turns it down.
QAbstractButton* OnboardingView::defaultButton() const {
    switch (model_->step()) {
    case OnboardingModel::Step::tryIt:
        return tryIt_->defaultButton();
    case OnboardingModel::Step::accessibility:
        return accessibility_->defaultButton();
    case OnboardingModel::Step::done:
        return done_->defaultButton();
    }
    return nullptr;
}

// Merges bursts: three signals before the event loop runs again post one refresh. Posting also
// lets the code that signalled finish before the pages read the model.
void OnboardingView::scheduleRefresh() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, &OnboardingView::refresh, Qt::QueuedConnection);
}

void OnboardingView::refresh() {
    // Cleared first, so a change signalled while a page updates posts another refresh instead of
    // being lost.
    refreshPending_ = false;
    switch (model_->step()) {
    case OnboardingModel::Step::tryIt:
        tryIt_->refresh();
        pages_->setCurrentWidget(tryIt_);
        break;
    case OnboardingModel::Step::accessibility:
        accessibility_->refresh();
        pages_->setCurrentWidget(accessibility_);
        break;
    case OnboardingModel::Step::done:
        done_->refresh();
        pages_->setCurrentWidget(done_);
        break;
    }
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window;
    // polling was not stopped for those, so it is not started again.
    if (!event->spontaneous()) {
        model_->startPolling();
    }
}

void OnboardingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window keeps its polling and its try; hiding by the program, closing included,
    // ends both.
    if (!event->spontaneous()) {
        model_->stopPolling();
        model_->cancelTryIt();
    }
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QAbstractButton* button = defaultButton();
    // In the editor Return belongs to the text, so one that the editor passes on must not press
    // the button.
    const bool editing = tryIt_->editor()->hasFocus();
    if (isReturn && !editing && button != nullptr && button->isVisible() && button->isEnabled()) {
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tazel
