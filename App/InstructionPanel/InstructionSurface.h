#pragma once

#include "TazelKit/Overlay/OverlayShape.h"

#include <QWidget>

namespace tazel {

// The instruction panel's rounded paper card behind the input and the output: paper with a faint
// warm gradient from the top and a thin outline. Its soft shadow is drawn by the panel, around it.
class InstructionSurface final : public QWidget, public OverlayOutline {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 4;

    explicit InstructionSurface(QWidget* parent = nullptr);

    // Draws the card's shadow for a surface at `frame` in its parent's coordinates.
    static void paintShadow(QPainter& painter, const QRectF& frame);

    // The card.
    std::vector<OverlayShape::RoundedRect> outline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tazel
