/*
 * Shows a small busy indicator by one of two routes, fixed at construction: with artwork, a child
 * view covers the widget and paints itself; without it, a still symbol is painted here. The
 * settings are read in update(), which hands style and motion to the child, so a later change of
 * settings has no effect until update() runs again.
 */
#include "TazelKit/Overlay/TazelLoader.h"

#include "TazelKit/Overlay/DisplayPreferences.h"
#include "TazelKit/Overlay/SymbolImage.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "TazelKit/Overlay/TazelPixelLoaderView.h"

#include <QPainter>

namespace tazel {

TazelLoader::TazelLoader(bool animating, std::shared_ptr<const DisplayPreferences> preferences,
                         std::shared_ptr<const TazelPixelArtwork> artwork, QWidget* parent)
    : QWidget(parent)
    , animating_(animating)
    , preferences_(std::move(preferences)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(16, 16);
    if (artwork) {
        pixelView_ = new TazelPixelLoaderView(std::move(artwork), this);
        pixelView_->setGeometry(0, 0, 16, 16);
        update();
    }
}

void TazelLoader::update() {
    if (!pixelView_) {
        QWidget::update();
        return;
    }
    using Style = TazelPixelLoaderView::Style;
    const Style style = preferences_->increasedContrast()
                            ? (preferences_->darkAppearance() ? Style::contrastDark : Style::contrastLight)
                            : Style::normal;
    // The style goes first because a change stops the view on its rest frame; reconcile() then
    // starts it again if motion is allowed.
    pixelView_->setStyle(style);
    pixelView_->setReduceMotion(preferences_->reduceMotion() || !animating_);
    pixelView_->reconcile();
}

std::vector<OverlayShape::RoundedRect> TazelLoader::outline() const {
    constexpr double chipMargin = 2;
    constexpr double chipRadius = 4;
    // For the 16 x 16 widget this is a 20 x 20 rectangle starting at (-2, -2).
    return {{QRectF(rect()).adjusted(-chipMargin, -chipMargin, chipMargin, chipMargin), chipRadius}};
}

void TazelLoader::paintEvent(QPaintEvent*) {
    if (pixelView_) {
        return;
    }
    QPainter painter(this);
    const QPixmap symbol =
        SymbolImage::render(QStringLiteral("camera.macro"), 16, TazelPalette::agent(), devicePixelRatioF());
    painter.drawPixmap(QPointF(0, 0), symbol);
}

} // namespace tazel
