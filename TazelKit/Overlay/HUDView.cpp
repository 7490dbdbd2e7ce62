/*
 * Turns one HUD state into a free-standing widget tree that the caller owns. make() picks the
 * builder by kind: the loader centred in a fixed square, a row of symbol and text wrapped in a
 * surface, or an empty widget. No widget is remembered between calls, so a new state needs a new
 * tree. The two symbol helpers test the same prefix, so a message's picture and its surface agree
 * on what a confirmation is.
 */
#include "TazelKit/Overlay/HUDView.h"

#include "TazelKit/Overlay/CommandPillButton.h"
#include "TazelKit/Overlay/OverlayFont.h"
#include "TazelKit/Overlay/OverlaySurface.h"
#include "TazelKit/Overlay/OverlayText.h"
#include "TazelKit/Overlay/SymbolView.h"
#include "TazelKit/Overlay/TazelLoader.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QHBoxLayout>

#include <cmath>

namespace tazel::HUDView {

QString displayedSymbol(const QString& symbol) {
    return symbol.startsWith(u"checkmark") ? QStringLiteral("checkmark") : symbol;
}

bool isConfirmation(const std::optional<QString>& symbol) {
    return symbol && symbol->startsWith(u"checkmark");
}

namespace {

std::unique_ptr<QWidget> working(const QString& label,
                                 std::shared_ptr<const DisplayPreferences> preferences) {
    auto view = std::make_unique<QWidget>();
    view->setAttribute(Qt::WA_TranslucentBackground);
    // The size is fixed by hand because no layout computes one: 9 + 16 + 9 = 34.
    view->setFixedSize(34, 34);
    view->setAccessibleName(label);
    auto* loader = new TazelLoader(true, std::move(preferences), TazelPixelArtwork::bundled(), view.get());
    loader->move(9, 9);
    return view;
}

std::unique_ptr<QWidget> message(const QString& text, const std::optional<QString>& symbol,
                                 std::shared_ptr<const DisplayPreferences> preferences) {
    auto row = std::make_unique<QWidget>();
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(row.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(CommandPillButton::iconSpacing));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (symbol) {
        const int frame = static_cast<int>(CommandPillButton::iconWidth);
        layout->addWidget(new SymbolView(displayedSymbol(*symbol), CommandPillButton::symbolSide,
                                         QSize(frame, frame), TazelPalette::ink(), 0.5),
                          0, Qt::AlignVCenter);
    }
    const QFont font = overlayFont(textPoints);
    // Rounded up so that the text's own width still fits: 57.3 gives 58, while 300 is capped at
    // 240.
    const double width = std::min(std::ceil(OverlayText::singleLineWidth(text, font)), maximumTextWidth);
    auto* label = new OverlayText(text, font, TazelPalette::ink(), width, lineSpacing);
    label->setMinimumHeight(static_cast<int>(minimumRowHeight));
    const QSize natural = label->sizeHint();
    // The hint gives the height for the chosen width; a height below 16 is raised to 16.
    label->setFixedSize(natural.width(), std::max(natural.height(), static_cast<int>(minimumRowHeight)));
    layout->addWidget(label, 0, Qt::AlignVCenter);

    auto surface = std::make_unique<OverlaySurface>(
        std::move(row), OverlaySurface::pill(isConfirmation(symbol)), std::move(preferences));
    surface->setAccessibleName(text);
    return surface;
}

} // namespace

std::unique_ptr<QWidget> make(const HUDModel::State& state,
                              std::shared_ptr<const DisplayPreferences> preferences) {
    switch (state.kind) {
    case HUDModel::State::Kind::working:
        return working(state.text, std::move(preferences));
    case HUDModel::State::Kind::message:
        return message(state.text, state.symbol, std::move(preferences));
    case HUDModel::State::Kind::hidden:
        break;
    }
    // The result is never null: hidden yields a 0 by 0 widget that a panel can hold like the
    // others.
    auto empty = std::make_unique<QWidget>();
    empty->setAttribute(Qt::WA_TranslucentBackground);
    empty->setFixedSize(0, 0);
    return empty;
}

} // namespace tazel::HUDView
