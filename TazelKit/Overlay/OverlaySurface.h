#pragma once

#include "TazelKit/Overlay/OverlayShape.h"

#include <QMargins>
#include <QWidget>

#include <memory>

namespace tazel {

class DisplayPreferences;

// The floating pill around a short piece of overlay content: the content padded by 5 points
// left and right and 3 points top and bottom on the shared pill face (its saved look when
// `confirmed`), a faint shadow, and a transparent margin of 9 points on every edge into which the
// shadow falls. Text inside draws in the palette's ink; the surface always draws light.
class OverlaySurface final : public QWidget, public OverlayOutline {
    Q_OBJECT
public:
    struct Style {
        bool drawsFace = true;
        bool confirmed = false;
        double horizontalPadding = 5;
        double verticalPadding = 3;
    };

    static constexpr int margin = 9;

    // The overlay surface of the HUD.
    static Style pill(bool confirmed) { return Style{true, confirmed, 5, 3}; }

    OverlaySurface(std::unique_ptr<QWidget> content, Style style,
                   std::shared_ptr<const DisplayPreferences> preferences, QWidget* parent = nullptr);

    const Style& style() const { return style_; }
    QWidget* content() const { return content_; }
    // The visible pill inside the transparent margin.
    QRectF pillRect() const;
    // The pill (whether the surface or its content draws its face).
    std::vector<OverlayShape::RoundedRect> outline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
    std::shared_ptr<const DisplayPreferences> preferences_;
    QWidget* content_;
};

} // namespace tazel
