#pragma once

#include "App/Onboarding/OnboardingLook.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Subscription.h"

#include <QWidget>

#include <optional>

namespace tazel {

// A drawn card of the desktop's accessibility settings with its one switch for every application,
// "Assistive technologies", turning itself on and off in a 3.3 s loop (on from 1.0 s to 3.0 s,
// each change eased over 0.3 s), so that the user recognises what is switched on. With reduce motion the
// switch stands on; with a preview progress it stands there. A picture only: no input, hidden from
// accessibility. The loop and its eases run on the task layer's clock while the card is shown; a change of
// reduce motion stops or restarts it at once.
class OnboardingAccessIllustration final : public QWidget {
    Q_OBJECT
public:
    static constexpr double easeSeconds = 0.3;

    OnboardingAccessIllustration(OnboardingLook look, QColor edge, Clock& clock,
                                 std::optional<double> previewProgress, QWidget* parent = nullptr);
    ~OnboardingAccessIllustration() override;

    // The switch state the loop last set.
    bool isOn() const { return isOn_; }
    // 0 = off, 1 = on: the preview, else on with reduce motion, else the state.
    double progress() const;
    // The progress as drawn now, part way through an ease.
    double drawnProgress() const;
    bool isLooping() const;

    // The track's colours at a progress (top and bottom of its gradient).
    static QColor trackTop(double progress);
    static QColor trackBottom(double progress);
    QColor cardBorder() const;
    QColor trackBorder() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restartLoop();
    // Sets the state; an animated change eases from what is drawn, starting at `from`.
    void setOn(bool on, bool animated, Duration from);
    void preferencesChanged();

    OnboardingLook look_;
    QColor edge_;
    Clock& clock_;
    std::optional<double> previewProgress_;
    bool isOn_ = false;
    bool reduceMotion_ = false;
    double easeFrom_ = 0;
    Duration easeStart_{};
    ScopedTask loop_;
    ScopedTask frames_;
    Subscription preferencesSubscription_;
};

} // namespace tazel
