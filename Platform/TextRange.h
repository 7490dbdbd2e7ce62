#pragma once

#include <QtGlobal>

#include <optional>

namespace tazel {

// A stretch of text in UTF-16 code units, as the Accessibility interface counts it.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    constexpr qsizetype end() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }
    constexpr bool contains(qsizetype index) const { return index >= location && index < end(); }

    // The overlap of two ranges, when they share at least one unit.
    constexpr std::optional<TextRange> intersection(TextRange other) const {
        const qsizetype start = std::max(location, other.location);
        const qsizetype stop = std::min(end(), other.end());
        if (stop <= start) {
            return std::nullopt;
        }
        return TextRange{start, stop - start};
    }

    friend constexpr bool operator==(TextRange, TextRange) = default;
};

} // namespace tazel
