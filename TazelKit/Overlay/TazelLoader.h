#pragma once

#include "TazelKit/Overlay/OverlayShape.h"
#include "TazelKit/Overlay/TazelPixelArtwork.h"

#include <QWidget>

#include <memory>

namespace tazel {

class DisplayPreferences;
class TazelPixelLoaderView;

// The program's 16 x 16 busy indicator. When the artwork exists it plays it (while `animating` and
// motion is allowed) in the style that the contrast and appearance settings ask for; otherwise it
// shows the still "camera.macro" symbol in the agent colour. Hidden from accessibility: callers
// give their own label.
class TazelLoader final : public QWidget, public OverlayOutline {
    Q_OBJECT
public:
    TazelLoader(bool animating, std::shared_ptr<const DisplayPreferences> preferences,
                std::shared_ptr<const TazelPixelArtwork> artwork = TazelPixelArtwork::bundled(),
                QWidget* parent = nullptr);

    // The pixel view, or null when the fallback symbol shows.
    TazelPixelLoaderView* pixelView() const { return pixelView_; }
    // Re-reads the settings and brings the pixel view up to date.
    void update();

    // A small rounded chip around the loader: an overlay window shaped to it shows the loader on
    // the palette's paper where nothing composites (it has no face of its own).
    std::vector<OverlayShape::RoundedRect> outline() const override;

    QSize sizeHint() const override { return {16, 16}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool animating_;
    std::shared_ptr<const DisplayPreferences> preferences_;
    TazelPixelLoaderView* pixelView_ = nullptr;
};

} // namespace tazel
