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

// The second page: asks for the desktop's accessibility (its one switch, assistive technologies,
// for every application) and waits for it. Its one button asks the user and switches it on, and
// opens the desktop's accessibility settings where they show that switch; a hint says that
// applications started before may need a restart. The model's trust poll moves on when access is
// on.
class OnboardingAccessibilityPage final : public QWidget {
    Q_OBJECT
public:
    OnboardingAccessibilityPage(std::shared_ptr<OnboardingModel> model, OnboardingLook look,
                                Accessibility& accessibility, Clock& clock,
                                std::optional<double> previewProgress, QWidget* parent = nullptr);

    void refresh();
    QAbstractButton* defaultButton() const;

    QLabel* heading() const { return heading_; }
    QLabel* instruction() const { return instruction_; }
    QLabel* restartHint() const { return restartHint_; }
    QLabel* behaviourLine() const { return behaviour_; }
    TazelButton* turnOnButton() const { return turnOn_; }
    OnboardingAccessIllustration* illustration() const { return illustration_; }
    QList<QLabel*> captions() const { return captions_; }

private:
    std::shared_ptr<OnboardingModel> model_;
    OnboardingLook look_;
    QLabel* heading_;
    OnboardingAccessIllustration* illustration_;
    QLabel* instruction_;
    QLabel* restartHint_;
    TazelButton* turnOn_;
    QLabel* behaviour_;
    // Every text drawn in the caption colour.
    QList<QLabel*> captions_;
};

} // namespace tazel
