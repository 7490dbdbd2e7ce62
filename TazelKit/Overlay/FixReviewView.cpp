/*
 * Builds the widgets for one presentation of a correction, either a single button or a card with
 * both texts. The constructor chooses the form once and wraps it in a surface, so a change of
 * state needs a new view. The card measures its texts first, and that height decides both the size
 * of the scroll area and the width left for the text. Each button forwards its click to a callback
 * if one is set; the view does not change itself.
 */
#include "TazelKit/Overlay/FixReviewView.h"

#include "TazelKit/Overlay/CommandPillButton.h"
#include "TazelKit/Overlay/DisplayPreferences.h"
#include "TazelKit/Overlay/OverlayFont.h"
#include "TazelKit/Overlay/OverlaySurface.h"
#include "TazelKit/Overlay/OverlayText.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace tazel {

namespace {

// Added to the height of the two texts in reviewHeight; the next two values bound the sum.
constexpr double reviewExtra = 52;
constexpr double shortestReview = 75;
constexpr double tallestReview = 150;
constexpr int scrollBarWidth = 8;

// Returns a label without a parent; the layout it is added to hands it over to the widget that
// owns the layout.
QLabel* sectionLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(overlayFont(FixReviewView::textPoints));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, TazelPalette::withOpacity(TazelPalette::ink(), 0.6));
    label->setPalette(colours);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace

// Two texts of 15 each give 15 + 15 + 52 = 82. Two empty-looking heights of 10 give 72, raised to
// 75, and two of 60 give 172, cut to 150. Rounding each text up first keeps a fractional height
// from clipping its last line.
double FixReviewView::reviewHeight(const QString& original, const QString& result) {
    const QFont font = overlayFont(textPoints);
    const double before = std::ceil(OverlayText::wrappedHeight(original, font, cardWidth, 0));
    const double after = std::ceil(OverlayText::wrappedHeight(result, font, cardWidth, 0));
    return std::min(std::max(before + after + reviewExtra, shortestReview), tallestReview);
}

FixReviewView::FixReviewView(Review review, Callbacks callbacks,
                             std::shared_ptr<const DisplayPreferences> preferences, QWidget* parent)
    : QWidget(parent)
    , original_(std::move(review.original))
    , result_(std::move(review.result))
    , applied_(review.applied)
    , expanded_(review.expanded)
    , callbacks_(std::move(callbacks)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(overlayFont(textPoints));
    // The members must be set by now, as both builders read the texts and flags from them.
    auto content = expanded_ ? makeCard(preferences) : makeCollapsed(preferences);
    OverlaySurface::Style style;
    // Only the open card asks the surface for a face and padding; the collapsed form is a pill
    // button that fills the surface edge to edge.
    style.drawsFace = expanded_;
    style.horizontalPadding = expanded_ ? 10 : 0;
    style.verticalPadding = expanded_ ? 10 : 0;
    auto* surface = new OverlaySurface(std::move(content), style, preferences, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the view's size to the layout's size hint, so that it fits its content and cannot be
    // stretched.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(surface);
}

// Builds the button that leads to the review. The wording and the icon follow the applied flag,
// but the click goes to the same callback in both cases; the controller then supplies an expanded
// view.
std::unique_ptr<QWidget>
FixReviewView::makeCollapsed(const std::shared_ptr<const DisplayPreferences>& preferences) {
    CommandPillButton::Label label;
    label.title = applied_ ? QStringLiteral("Fixed · Review") : QStringLiteral("Review fix");
    label.symbolName = applied_ ? QStringLiteral("checkmark") : QStringLiteral("text.badge.checkmark");
    label.font = overlayFont(11);
    label.colour = TazelPalette::ink();
    auto button = std::make_unique<CommandPillButton>(label, preferences);
    button->setObjectName(QString::fromLatin1(reviewButtonName));
    button->setToolTip(applied_ ? QStringLiteral("Review the correction or undo it")
                                : QStringLiteral("Review the suggested correction before applying"));
    connect(button.get(), &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onReview) {
            callbacks_.onReview();
        }
    });
    return button;
}

// Stacks a header, the scrolling texts and the action button in a column of fixed width. The child
// widgets and nested layouts are created bare and get their owner when they are added to a layout
// or to the scroll area.
std::unique_ptr<QWidget>
FixReviewView::makeCard(const std::shared_ptr<const DisplayPreferences>& preferences) {
    auto card = std::make_unique<QWidget>();
    card->setAttribute(Qt::WA_TranslucentBackground);
    card->setFixedWidth(static_cast<int>(cardWidth));
    auto* column = new QVBoxLayout(card.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Header: title, then the close button at the far end.
    auto* header = new QHBoxLayout();
    header->setSpacing(0);
    auto* title =
        new QLabel(applied_ ? QStringLiteral("Correction applied") : QStringLiteral("Suggested correction"));
    title->setFont(overlayFont(textPoints, QFont::DemiBold));
    QPalette inkColours = title->palette();
    inkColours.setColor(QPalette::WindowText, TazelPalette::ink());
    title->setPalette(inkColours);
    header->addWidget(title, 0, Qt::AlignVCenter);
    // The stretch takes up the free width and so pushes the close button to the right edge.
    header->addStretch(1);
    CommandPillButton::Label closeLabel;
    closeLabel.symbolName = QStringLiteral("xmark");
    closeLabel.font = overlayFont(9);
    closeLabel.colour = TazelPalette::ink();
    closeLabel.horizontalPadding = 0;
    closeLabel.width = 22;
    closeLabel.centred = true;
    auto* close = new CommandPillButton(closeLabel, preferences);
    close->setObjectName(QString::fromLatin1(closeButtonName));
    // The button has only a symbol and no title, so assistive technology needs this name to
    // announce it.
    close->setAccessibleName(QStringLiteral("Dismiss review"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onDismiss) {
            callbacks_.onDismiss();
        }
    });
    header->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // The texts before and after, verbatim, scrolling when they are long.
    const double height = reviewHeight(original_, result_);
    // Reaching the upper bound is the sign that the texts were cut off; a sum of exactly 150
    // counts as well.
    const bool scrolls = height >= tallestReview;
    // Leaves room for the bar and a gap of 4: 290 - 12 = 278 when scrolling, otherwise the full
    // 290. The height was measured at 290, and the narrower wrapping does no harm because the area
    // is already at its tallest.
    const double textWidth = cardWidth - (scrolls ? scrollBarWidth + 4 : 0);
    const QFont font = overlayFont(textPoints);
    auto* texts = new QWidget();
    texts->setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(texts);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    // Keeps the inner widget between the layout's minimum and maximum size, so the scroll area
    // cannot squeeze the texts below the height they need.
    stack->setSizeConstraint(QLayout::SetMinAndMaxSize);
    stack->addWidget(sectionLabel(QStringLiteral("Before")));
    stack->addWidget(new OverlayText(original_, font, TazelPalette::ink(), textWidth));
    stack->addWidget(sectionLabel(QStringLiteral("After")));
    stack->addWidget(new OverlayText(result_, font, TazelPalette::ink(), textWidth));
    // Collects spare height at the bottom, so short texts stay together at the top when the area
    // is raised to 75.
    stack->addStretch(1);
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("review"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Texts taller than the area show their scroll indicator from the start, not only once the
    // layout has measured them.
    scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    // The viewport is a widget of its own and would otherwise paint its background over the card's
    // face.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; }"
                       "QScrollBar:vertical { width: %1px; background: transparent; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(48, 40, 32, 70);"
                       " border-radius: 3px; min-height: 20px; margin: 0 1px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(scrollBarWidth));
    // Called after the inner layout is in place, as Qt requires for the content to show; the
    // scroll area then owns the widget.
    scroll->setWidget(texts);
    scroll->setFixedSize(static_cast<int>(cardWidth), static_cast<int>(height));
    column->addWidget(scroll);

    // The one action: apply a suggestion, undo a written correction.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    CommandPillButton::Label actionLabel;
    actionLabel.title = applied_ ? QStringLiteral("Undo fix") : QStringLiteral("Apply fix");
    actionLabel.font = overlayFont(11);
    // A pending suggestion gets the button ink and the focused look to mark it as the main action,
    // while undo stays plain.
    actionLabel.colour = applied_ ? TazelPalette::ink() : TazelPalette::buttonInk();
    actionLabel.horizontalPadding = 7;
    auto* action = new CommandPillButton(actionLabel, preferences);
    action->setObjectName(QString::fromLatin1(actionButtonName));
    action->setFocusedLook(!applied_);
    connect(action, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onAction) {
            callbacks_.onAction();
        }
    });
    buttons->addWidget(action);
    column->addLayout(buttons);
    return card;
}

} // namespace tazel
