#pragma once

#include "App/Onboarding/OnboardingLook.h"
#include "TazelKit/Support/Subscription.h"

#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QStackedLayout;

namespace tazel {

class Accessibility;
class Clock;
class OnboardingAccessibilityPage;
class OnboardingDonePage;
class OnboardingModel;
class OnboardingTryItPage;

// The onboarding window's content: a fixed 520 x 500 card on the paper colour, always in the light
// scheme, showing the page of the model's step. Changes of the model or of the display preferences
// rebuild it on the next turn of the main loop. Shown, it starts the model's trust poll; hidden, it
// stops the poll and cancels a running try. Return runs the page's one button, except while the
// example editor has the focus.
class OnboardingView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize contentSize{520, 500};

    OnboardingView(std::shared_ptr<OnboardingModel> model, OnboardingLook look, Accessibility& accessibility,
                   Clock& clock, std::optional<double> permissionPreviewProgress = std::nullopt,
                   QWidget* parent = nullptr);
    ~OnboardingView() override;

    const std::shared_ptr<OnboardingModel>& model() const { return model_; }
    OnboardingTryItPage* tryItPage() const { return tryIt_; }
    OnboardingAccessibilityPage* accessibilityPage() const { return accessibility_; }
    OnboardingDonePage* donePage() const { return done_; }
    QWidget* currentPage() const;
    // The button Return runs on the page shown, if any.
    QAbstractButton* defaultButton() const;

    // Rebuilds at once (the posted rebuild does the same).
    void refresh();

    // The palette of the onboarding and its window: light, in the brand colours.
    static QPalette lightPalette(const OnboardingLook& look);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void scheduleRefresh();

    std::shared_ptr<OnboardingModel> model_;
    OnboardingLook look_;
    QStackedLayout* pages_;
    OnboardingTryItPage* tryIt_;
    OnboardingAccessibilityPage* accessibility_;
    OnboardingDonePage* done_;
    bool refreshPending_ = false;
    Subscription modelSubscription_;
    Subscription preferencesSubscription_;
};

} // namespace tazel
