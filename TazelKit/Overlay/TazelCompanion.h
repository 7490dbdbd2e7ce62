#pragma once

#include <QImage>
#include <QWidget>

namespace tazel {

// The framed brand flower of the onboarding headings: a 64 x 64 mount and plate with the flower
// artwork tilted on it (the "camera.macro" symbol in orange when the artwork is missing).
class TazelCompanion final : public QWidget {
    Q_OBJECT
public:
    explicit TazelCompanion(QWidget* parent = nullptr);

    // The artwork resource "Tazel", read once; null when missing.
    static const QImage& artwork();

    QSize sizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The bare flower mark (status item, settings toolbar): the artwork "TazelMenubar" scaled to fit
// its widget, or the "camera.macro" symbol in orange.
class TazelFlower final : public QWidget {
    Q_OBJECT
public:
    explicit TazelFlower(QWidget* parent = nullptr);

    static const QImage& artwork();
    // The mark drawn into a square of `side` points.
    static QPixmap render(double side, double devicePixelRatio = 1);

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tazel
