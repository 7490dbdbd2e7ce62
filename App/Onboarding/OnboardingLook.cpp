/*
 * Gives the onboarding pages their shared colours, label and column factories, and the companion
 * picture. Contrast is asked from the preferences at each call and not stored, so a page that
 * paints its captions again on refresh picks up a change. The label factories set font and layout
 * only; pages add the colour through paint.
 */
#include "App/Onboarding/OnboardingLook.h"

#include "TazelKit/Overlay/DisplayPreferences.h"
#include "TazelKit/Overlay/OverlayFont.h"
#include "TazelKit/Overlay/TazelCompanion.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tazel {

OnboardingLook OnboardingLook::standard(std::shared_ptr<const DisplayPreferences> preferences) {
    return {TazelPalette::ink(), TazelPalette::secondary(), TazelPalette::agent(), std::move(preferences)};
}

// A look without preferences is allowed: this and reduceMotion then answer false.
bool OnboardingLook::increasedContrast() const {
    return preferences && preferences->increasedContrast();
}

bool OnboardingLook::reduceMotion() const {
    return preferences && preferences->reduceMotion();
}

QColor OnboardingLook::captionColour() const {
    return increasedContrast() ? ink : secondary;
}

QVBoxLayout* OnboardingLook::column(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QLabel* OnboardingLook::heading(QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont font = overlayFont(32, QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.1);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

QLabel* OnboardingLook::text(double points, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(overlayFont(points));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

void OnboardingLook::paint(QLabel* label, const QColor& colour) {
    // Works on a copy of the label's palette, so its other colour roles stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

QPixmap OnboardingLook::companion(double scale, double devicePixelRatio) {
    const double side = 64 * scale;
    // Rounds up so that a partial pixel at the edge is kept, and never goes below one pixel. Scale
    // 0.42 at ratio 2 gives a side of 26.88, then 53.76, so 54 pixels.
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * devicePixelRatio)));
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    TazelCompanion companion;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    // DrawChildren alone leaves out the window background, which would otherwise fill the
    // transparent pixmap.
    companion.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return pixmap;
}

} // namespace tazel
