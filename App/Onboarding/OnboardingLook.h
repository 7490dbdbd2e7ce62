#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

#include <memory>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace tazel {

class DisplayPreferences;

// The colours of the onboarding pages and the contrast rule they share: captions, notes and the
// status line are drawn in the caption colour, which is `ink` when the desktop asks for increased
// contrast and `secondary` otherwise.
struct OnboardingLook {
    QColor ink;
    QColor secondary;
    QColor accent;
    std::shared_ptr<const DisplayPreferences> preferences;

    // The brand's ink, secondary and agent colours.
    static OnboardingLook standard(std::shared_ptr<const DisplayPreferences> preferences);

    bool increasedContrast() const;
    bool reduceMotion() const;
    QColor captionColour() const;

    // A page's column: no margins, no spacing between items (the pages give their own).
    static QVBoxLayout* column(QWidget* page);
    // A page title: 32 points, medium weight, tracking -1.1, centred, wrapped, marked as a heading.
    static QLabel* heading(QWidget* parent);
    // A centred, wrapped text at `points`.
    static QLabel* text(double points, QWidget* parent);
    // Sets a label's text colour.
    static void paint(QLabel* label, const QColor& colour);
    // The framed brand flower scaled about its centre into a pixmap of `side` points.
    static QPixmap companion(double scale, double devicePixelRatio);
};

} // namespace tazel
