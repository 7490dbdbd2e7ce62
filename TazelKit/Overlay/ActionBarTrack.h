#pragma once

#include "TazelKit/Overlay/ActionBarItem.h"

#include <vector>

namespace tazel {

// The action bar's layout: one width per pill and the constants of the pill column.
struct ActionBarTrack {
    static constexpr double spacing = 4;
    static constexpr double rowHeight = 22;
    static constexpr double iconWidth = 12;
    static constexpr double iconSpacing = 6;
    static constexpr double minimumWidth = 24;
    static constexpr double maximumWidth = 208;
    static constexpr double titlePoints = 11;

    std::vector<double> widths;

    // Measures each title in the 11-point system font, rounded up, plus 10 points of padding and
    // 18 for a symbol, clamped to 24...208.
    explicit ActionBarTrack(const std::vector<ActionBarItem>& items);

    // The common pill width: the widest pill, 24 with no items.
    double width() const;
    // The height of the pill column.
    double height() const;
    // From the top of the column to the middle of pill `index` (clamped into the list).
    double center(int index) const;
};

} // namespace tazel
