#pragma once

#include "App/Onboarding/OnboardingLook.h"

#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;

namespace tazel {

class OnboardingKeyRow;
class OnboardingModel;
class TazelButton;

// The last page: how to use the program from now on, and "Start typing", which completes the
// introduction when access is on (else the model goes back to the Accessibility page).
class OnboardingDonePage final : public QWidget {
    Q_OBJECT
public:
    OnboardingDonePage(std::shared_ptr<OnboardingModel> model, OnboardingLook look,
                       QWidget* parent = nullptr);

    void refresh();
    QAbstractButton* defaultButton() const;

    QLabel* heading() const { return heading_; }
    QLabel* subtitle() const { return subtitle_; }
    OnboardingKeyRow* keyFigure() const { return keyRow_; }
    QLabel* keyboardFigure() const { return keyboard_; }
    QLabel* instruction() const { return instruction_; }
    QLabel* note() const { return note_; }
    TazelButton* startTyping() const { return start_; }

private:
    bool deferred() const;

    std::shared_ptr<OnboardingModel> model_;
    OnboardingLook look_;
    QLabel* heading_;
    QLabel* subtitle_;
    OnboardingKeyRow* keyRow_;
    QLabel* keyboard_;
    QLabel* instruction_;
    QLabel* note_;
    TazelButton* start_;
};

} // namespace tazel
