#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace tazel {

class DisplayPreferences;

// The face that the overlay pills share: a rounded, lightly tinted face whose gradient and border
// show the state (saved, focused, hovered, pressed), and which follows the increased-contrast and
// reduce-transparency settings.
struct CommandPillFace {
    bool saved = false;
    bool focused = false;
    bool hovered = false;
    bool pressed = false;

    static constexpr double cornerRadius = 5;

    struct Gradient {
        double highlight; // opacity of the top stop
        double petal;     // opacity of the bottom stop
    };
    struct Border {
        double opacity;
        double width;
    };

    Gradient gradient() const;
    Border border(bool increasedContrast) const;
    double paperOpacity(bool reduceTransparency) const;

    // Draws the layers behind the content (paper, gradient).
    void paintBackground(QPainter& painter, const QRectF& rect, const DisplayPreferences& preferences) const;
    // Draws the layers in front of the content (border, inner highlight, pressed tint).
    // `pressAmount` (0...1) lets a press animation fade the tint in.
    void paintForeground(QPainter& painter, const QRectF& rect, const DisplayPreferences& preferences,
                         double pressAmount = -1) const;
};

// The four colours of the face, taken from the loader artwork's palette with fixed fallbacks.
namespace FlowerButtonPalette {

QColor highlight(); // palette key "h", fallback #FFE28A
QColor petal();     // palette key "b", fallback #FBA426
QColor orange();    // palette key "s", fallback #D96215
QColor outline();   // palette key "o", fallback #9C3F16

// A palette entry ("#" and hexadecimal digits) as a colour, or the fallback.
QColor color(const QString* entry, quint32 fallback);

} // namespace FlowerButtonPalette

// A rounded rectangle's soft shadow: the shape in `colour` at `opacity`, blurred by `radius` and
// moved by `offset` (positive y downwards).
void paintSoftShadow(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& colour,
                     double opacity, double radius, QPointF offset);

} // namespace tazel
