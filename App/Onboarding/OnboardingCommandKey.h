#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace tazel {

// The drawn right Ctrl key cap of the onboarding pages: a 112 x 72 face over a darker base that
// shows 4 points below it, with a soft shadow.
namespace OnboardingCommandKey {

inline constexpr QSizeF keySize{112, 72};
// Room around the key for its focus ring, base and shadow.
inline constexpr QMarginsF margins{6, 6, 6, 12};

// Paints the key with its top-left corner at `origin`.
void paint(QPainter& painter, QPointF origin, bool increasedContrast);
// The face border: darker grey under increased contrast.
QColor faceBorder(bool increasedContrast);

} // namespace OnboardingCommandKey

// The key as a picture (the done page).
class OnboardingKeyPicture final : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingKeyPicture(std::function<bool()> increasedContrast, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<bool()> increasedContrast_;
};

// The key as the try button: it takes keyboard focus (a ring in the accent colour 4 points outside
// the key) and moves 3 points down while pressed, unless disabled.
class OnboardingKeyButton final : public QAbstractButton {
    Q_OBJECT
public:
    OnboardingKeyButton(std::function<bool()> increasedContrast, QColor ringColour,
                        QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // How far the key is drawn below its resting place.
    double pressOffset() const { return isDown() && isEnabled() ? 3 : 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<bool()> increasedContrast_;
    QColor ringColour_;
};

// A key centred in a row, with "×2" beside its trailing edge (42 points past it), hidden from
// accessibility: the double-tap.
class OnboardingKeyRow final : public QWidget {
    Q_OBJECT
public:
    OnboardingKeyRow(QWidget* key, QWidget* parent = nullptr);
    QLabel* timesTwo() const { return timesTwo_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* key_;
    QLabel* timesTwo_;
};

} // namespace tazel
