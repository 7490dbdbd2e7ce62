#pragma once

#include "TazelKit/Overlay/CommandPillFace.h"
#include "TazelKit/Overlay/PressEasing.h"

#include <QAbstractButton>
#include <QFont>

#include <functional>
#include <memory>
#include <optional>

namespace tazel {

class DisplayPreferences;

// A button drawn on the shared pill face: an optional symbol and a title on one line. While pressed
// it sinks by half a point and takes the pressed tint, easing in over 0.1 s (at once when the
// desktop asks to reduce motion).
class CommandPillButton final : public QAbstractButton {
    Q_OBJECT
public:
    struct Label {
        QString title;
        std::optional<QString> symbolName;
        QFont font;
        QColor colour;
        double horizontalPadding = 5;
        std::optional<double> width; // the pill's width; its natural width when absent
        double height = 22;
        bool centred = false;
        double symbolOpacity = 0.5;
    };

    static constexpr double iconWidth = 12;
    static constexpr double iconSpacing = 6;
    static constexpr double symbolSide = 10; // a symbol set in the 9-point font

    CommandPillButton(Label label, std::shared_ptr<const DisplayPreferences> preferences,
                      QWidget* parent = nullptr);

    void setSaved(bool saved);
    void setFocusedLook(bool focused);
    bool saved() const { return face_.saved; }
    bool focusedLook() const { return face_.focused; }
    bool hovered() const { return face_.hovered; }
    // The face as drawn now (pressed follows the button's own down state).
    CommandPillFace face() const;
    double pressOffset() const { return 0.5 * press_.amount(); }
    const Label& label() const { return label_; }

    // Called when the pointer enters the pill.
    std::function<void()> onHover;

    // The natural width of a label: padding, symbol and the title on one line.
    static double naturalWidth(const Label& label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Label label_;
    std::shared_ptr<const DisplayPreferences> preferences_;
    CommandPillFace face_;
    PressEasing press_;
};

} // namespace tazel
