#pragma once

#include "App/Onboarding/OnboardingLook.h"

#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;

namespace tazel {

class Accessibility;
class Clock;
class OnboardingAccessIllustration;
class OnboardingModel;
class TazelButton;

// The second page: asks for the Accessibility permission and waits for it. Its one button asks the
// desktop for the permission (the prompt) and opens the desktop's accessibility settings; the
// model's trust poll moves on when access is on.
class OnboardingAccessibilityPage final : public QWidget {
    Q_OBJECT
public:
    OnboardingAccessibilityPage(std::shared_ptr<OnboardingModel> model, OnboardingLook look,
                                Accessibility& accessibility, Clock& clock,
                                std::optional<double> previewProgress, QWidget* parent = nullptr);

    void refresh();
    QAbstractButton* defaultButton() const;

    QLabel* heading() const { return heading_; }
    QLabel* restartHint() const { return restartHint_; }
    QLabel* behaviourLine() const { return behaviour_; }
    TazelButton* openSettings() const { return openSettings_; }
    OnboardingAccessIllustration* illustration() const { return illustration_; }
    QList<QLabel*> captions() const { return captions_; }

private:
    std::shared_ptr<OnboardingModel> model_;
    OnboardingLook look_;
    QLabel* heading_;
    OnboardingAccessIllustration* illustration_;
    QLabel* instruction_;
    QLabel* restartHint_;
    TazelButton* openSettings_;
    QLabel* behaviour_;
    // Every text drawn in the caption colour.
    QList<QLabel*> captions_;
};

} // namespace tazel
