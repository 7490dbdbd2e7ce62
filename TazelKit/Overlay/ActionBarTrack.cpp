/*
 * Measures every title once, at construction, and derives the common pill width, the column height
 * and the pill centres from the stored widths.
 */
#include "TazelKit/Overlay/ActionBarTrack.h"

#include "TazelKit/Overlay/OverlayFont.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace tazel {

ActionBarTrack::ActionBarTrack(const std::vector<ActionBarItem>& items) {
    const QFontMetricsF metrics(overlayFont(titlePoints));
    for (const ActionBarItem& item : items) {
        double width = std::ceil(metrics.horizontalAdvance(item.title)) + 10;
        if (item.symbolName) {
            width += iconWidth + iconSpacing;
        }
        widths.push_back(std::clamp(width, minimumWidth, maximumWidth));
    }
}

double ActionBarTrack::width() const {
    return widths.empty() ? minimumWidth : *std::max_element(widths.begin(), widths.end());
}

double ActionBarTrack::height() const {
    const int count = static_cast<int>(widths.size());
    // There is one gap fewer than pills: three give 22 * 3 + 4 * 2 = 74. The max keeps an empty
    // column at 0 instead of -4.
    return rowHeight * count + spacing * (std::max(count, 1) - 1);
}

double ActionBarTrack::center(int index) const {
    const int count = static_cast<int>(widths.size());
    const int k = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    // Index 2 of three gives 26 * 2 + 11 = 63.
    return (rowHeight + spacing) * k + rowHeight / 2;
}

} // namespace tazel
