/*
 * Draws a labelled switch by hand and works out its size from the wrapped label. Measuring and
 * painting share one text rectangle, so the height a layout reserves for a width matches what is
 * drawn at that width. The icon's presence feeds into all of it, shifting the label and raising
 * the minimum height.
 */
#include "App/SettingsWindow/SettingsToggle.h"

#include "TazelKit/Overlay/TazelPalette.h"

#include <QPainter>
#include <QSignalBlocker>

namespace tazel {

namespace {
constexpr int switchWidth = 34;
constexpr int switchHeight = 20;
constexpr int gap = 12;
constexpr int iconSide = 24;
constexpr int iconGap = 10;
} // namespace

SettingsToggle::SettingsToggle(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SettingsToggle::showValue(bool on) {
    // Blocks the button's signals for this call only; without it, handlers of `toggled` would take
    // a value read back for a change made by the user. The repaint needs no signal and still
    // happens.
    const QSignalBlocker blocker(this);
    setChecked(on);
}

int SettingsToggle::leading() const {
    return icon().isNull() ? 0 : iconSide + iconGap;
}

QRect SettingsToggle::textRect(int width) const {
    // At width 360 the label may use 360 - 34 - 12 = 314, or 280 with an icon. The floor of 40
    // keeps the wrap width positive in very narrow layouts.
    const int textWidth = std::max(40, width - switchWidth - gap - leading());
    return fontMetrics().boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text());
}

QSize SettingsToggle::sizeHint() const {
    // Wraps at a nominal 360, then asks only for the width the text really took, so a short label
    // gives a narrow hint.
    const QRect text = textRect(360);
    return QSize(leading() + text.width() + gap + switchWidth, std::max(minimumHeight(), text.height()));
}

QSize SettingsToggle::minimumSizeHint() const {
    return QSize(leading() + switchWidth + gap + 40, minimumHeight());
}

int SettingsToggle::heightForWidth(int width) const {
    return std::max(minimumHeight(), textRect(width).height());
}

// Gives 22 without an icon and 26 with one. It hides QWidget's non-virtual function of the same
// name, so calls inside this class get this value.
int SettingsToggle::minimumHeight() const {
    return icon().isNull() ? switchHeight + 2 : iconSide + 2;
}

void SettingsToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QRect text = textRect(width());
    painter.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    if (!icon().isNull()) {
        icon().paint(&painter, QRect(0, (height() - iconSide) / 2, iconSide, iconSide));
    }
    painter.drawText(QRect(leading(), (height() - text.height()) / 2, width() - switchWidth - gap - leading(),
                           text.height()),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, this->text());

    // The label was already dimmed by its disabled palette colour; opacity dims the switch, whose
    // colours do not come from the widget's palette.
    painter.setOpacity(enabled ? 1 : 0.45);
    const QRectF track(width() - switchWidth, (height() - switchHeight) / 2.0, switchWidth, switchHeight);
    painter.setPen(QPen(isChecked() ? TazelPalette::agent().darker(115) : TazelPalette::neutralEdge(), 1));
    painter.setBrush(isChecked() ? TazelPalette::agent() : TazelPalette::rule());
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), switchHeight / 2.0, switchHeight / 2.0);
    const double knob = switchHeight - 4;
    // The knob is 16 across and keeps 2 from the track's end. At width 360 the track spans 326 to
    // 360, so the knob starts at 328 when off and at 342 when on.
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(QPen(TazelPalette::withOpacity(TazelPalette::shadow(), 0.25), 0.8));
    painter.setBrush(TazelPalette::raised());
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        // Full opacity again, so the focus ring does not depend on the dimming above.
        painter.setOpacity(1);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(TazelPalette::withOpacity(TazelPalette::agent(), 0.5), 2));
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), switchHeight / 2.0 + 2, switchHeight / 2.0 + 2);
    }
}

} // namespace tazel
