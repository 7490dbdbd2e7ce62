#pragma once

#include "TazelKit/Overlay/TazelPixelArtwork.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace tazel {

// Plays the loader artwork with nearest-neighbour scaling. It animates only while motion is allowed
// and its window can be seen (shown, not minimised, exposed); otherwise it shows the still frame.
class TazelPixelLoaderView final : public QWidget {
    Q_OBJECT
public:
    enum class Style { normal = 0, contrastLight = 1, contrastDark = 2 };

    explicit TazelPixelLoaderView(
        std::shared_ptr<const TazelPixelArtwork> artwork = TazelPixelArtwork::bundled(),
        QWidget* parent = nullptr);
    ~TazelPixelLoaderView() override;

    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduceMotion) { reduceMotion_ = reduceMotion; }
    Style style() const { return style_; }
    // A changed style always restarts from the still image of the new style.
    void setStyle(Style style);

    // Starts or keeps the animation when allowed, else stops it.
    void reconcile();
    // Shows the still image.
    void stop();

    bool isAnimating() const { return animating_; }
    // The frame on screen, or -1 when the view shows nothing.
    int currentFrame() const { return frame_; }
    // Whether the animation may run now.
    bool mayAnimate() const;

    QSize sizeHint() const override { return {16, 16}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const std::vector<QImage>& frames() const;
    void watchWindow();
    void showStep(size_t step);

    std::shared_ptr<const TazelPixelArtwork> artwork_;
    bool reduceMotion_ = false;
    Style style_ = Style::normal;
    bool animating_ = false;
    int frame_ = -1;
    size_t step_ = 0;
    QTimer stepTimer_;
    QPointer<QWidget> watchedWindow_;
    mutable std::vector<QImage> images_[3];
    mutable bool made_[3] = {false, false, false};
};

} // namespace tazel
