#pragma once

#include "TazelKit/Overlay/PressEasing.h"
#include "TazelKit/Overlay/TazelControlFace.h"

#include <QAbstractButton>

#include <memory>

namespace tazel {

class DisplayPreferences;

// The program's own button (settings toolbar, onboarding): 13-point text on the control face, with
// three emphases. A disabled button is drawn at 0.45 opacity without the pressed or hovered look.
// Pressing eases over 0.12 s (at once with reduce motion).
class TazelButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Emphasis { primary = 0, secondary = 1, quiet = 2 };

    TazelButton(const QString& title, Emphasis emphasis,
                std::shared_ptr<const DisplayPreferences> preferences, QWidget* parent = nullptr);

    Emphasis emphasis() const { return emphasis_; }
    void setEmphasis(Emphasis emphasis);
    bool hovered() const { return hovered_; }
    // The face as drawn now.
    TazelControlFace face() const;
    double opacity() const { return isEnabled() ? 1 : 0.45; }
    QFont titleFont() const;
    QColor titleColour() const;
    QMargins padding() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Emphasis emphasis_;
    std::shared_ptr<const DisplayPreferences> preferences_;
    bool hovered_ = false;
    PressEasing press_;
};

} // namespace tazel
