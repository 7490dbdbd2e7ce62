#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace tazel {

class DisplayPreferences;

// The warm, slightly raised face of the program's own buttons: an amber gradient (primary) or a
// neutral one, an edge, a soft shadow and a top highlight. A quiet face shows only while hovered
// or pressed. Pressing sinks the control by a point and flattens its shadow.
struct TazelControlFace {
    bool primary = false;
    bool quiet = false;
    bool pressed = false;
    bool hovered = false;
    bool compact = false;

    struct Shadow {
        double opacity;
        double offset; // points downwards
    };

    double cornerRadius() const { return compact ? 5 : 8; }
    bool drawsFace() const { return !quiet || hovered || pressed; }
    // Top, middle and bottom stops of the fill.
    QColor gradientStop(int index) const;
    QColor edgeColour(bool increasedContrast) const;
    double borderWidth(bool increasedContrast) const { return increasedContrast ? 1 : 0.65; }
    Shadow shadow() const { return pressed ? Shadow{0.03, 0} : Shadow{0.16, 1.5}; }
    // How far the whole control moves down.
    double offset() const { return pressed ? 1 : 0; }

    // Draws the face (fill, shadow, border and highlight) in `rect`; nothing for a resting quiet face.
    void paint(QPainter& painter, const QRectF& rect, const DisplayPreferences& preferences) const;
};

} // namespace tazel
