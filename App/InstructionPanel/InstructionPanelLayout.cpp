/*
 * Works out the panel's rectangles from measured content, without touching a window. frames builds
 * the card, its rows and the loader in panel coordinates; panelFrame then places that panel beside
 * an anchor, using the input's rectangle to line the two up. The y axis points up throughout, so
 * rows are stacked by subtracting from the top.
 */
#include "App/InstructionPanel/InstructionPanelLayout.h"

#include "TazelKit/Overlay/ScreenLookup.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tazel::InstructionPanelLayout {

double chipWidth(double naturalWidth) {
    return std::min(naturalWidth + 10, chipMaximumWidth);
}

double outputHeight(std::optional<double> textHeight) {
    // Rounded up so a fractional height does not cut the last line; no measured text takes the
    // minimum.
    const double used = textHeight ? std::ceil(*textHeight) : outputMinimumHeight;
    return std::clamp(used, outputMinimumHeight, outputMaximumHeight);
}

Frames frames(const Content& content) {
    Frames result;
    const double chip = content.chipWidth;
    double width = contentWidth;
    // Adds what stands beside the text, so the input ends up 6 wider than the rounded answer:
    // 200.3 gives 207, unless a width limit applies.
    if (content.answerWidth) {
        width = std::ceil(*content.answerWidth) + chip + 2 * inset + gap + 6;
        width = std::min(std::max(width, contentWidth), widestContent);
    }
    const double inner = width - 2 * inset;

    enum class Row { input, actionChip, output };
    struct Sized {
        Row row;
        double height;
    };
    std::vector<Sized> rows{{Row::input, std::ceil(content.inputLineHeight)}};
    if (content.showsActionChip) {
        rows.push_back({Row::actionChip, rowHeight});
    }
    if (content.outputTextHeight) {
        rows.push_back({Row::output, outputHeight(content.outputTextHeight(inner))});
    }

    // The input row is always present, so the count minus one can't underflow; three rows have two
    // gaps.
    double height = 2 * inset + gap * static_cast<double>(rows.size() - 1);
    for (const Sized& sized : rows) {
        height += sized.height;
    }
    const double left = margin + loaderSize + gap;
    result.surface = QRectF(left, margin, width, height);

    double y = margin + height - inset;
    for (const Sized& sized : rows) {
        y -= sized.height;
        switch (sized.row) {
        case Row::input:
            result.input = QRectF(left + inset, y, inner - chip - gap, sized.height);
            result.submitChip =
                QRectF(left + inset + inner - chip, y + (sized.height - chipHeight) / 2, chip, chipHeight);
            break;
        case Row::actionChip:
            result.actionChip = QRectF(left + inset, y, inner, sized.height);
            break;
        case Row::output:
            result.output = QRectF(left + inset, y, inner, sized.height);
            break;
        }
        y -= gap;
    }
    // Centred on the input row, not the card, so further rows don't shift it from the line.
    result.loader = QRectF(margin, result.input.center().y() - loaderSize / 2, loaderSize, loaderSize);
    result.panelSize = QSizeF(width + margin + left, height + 2 * margin);
    return result;
}

QRectF panelFrame(const Frames& frames, const QRectF& anchor, const Screens& screens) {
    const QSizeF size = frames.panelSize;
    double x = anchor.right() + 5 - margin;
    double y = anchor.center().y() - frames.input.center().y();
    if (const std::optional<ScreenInfo> screen = ScreenLookup::containing(screens, anchor.center())) {
        const QRectF& visible = screen->visibleFrame;
        // The later clamp wins: a panel too tall for the screen keeps to its lower edge, which is
        // top() here.
        x = std::max(x, visible.left() + screenInset);
        x = std::min(x, visible.right() - size.width() - screenInset);
        y = std::min(y, visible.bottom() - size.height() - screenInset);
        y = std::max(y, visible.top() + screenInset);
    }
    return QRectF(QPointF(x, y), size);
}

} // namespace tazel::InstructionPanelLayout
