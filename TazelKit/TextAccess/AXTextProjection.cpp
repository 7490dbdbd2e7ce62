/*
 * Maps positions in one text to positions in a second that may lack some of its line separators.
 * Building walks both texts once and records, for each boundary in the value, how many range-text
 * units precede it; the queries then read that table, or skip it when the texts are identical.
 */
#include "TazelKit/TextAccess/AXTextProjection.h"

#include <algorithm>

namespace tazel {

bool AXTextProjection::isSyntheticSeparator(QChar unit) {
    const char16_t c = unit.unicode();
    return c == 0x000A || c == 0x000D || c == 0x2028 || c == 0x2029;
}

std::optional<AXTextProjection> AXTextProjection::make(const QString& value, const QString& rangeText) {
    AXTextProjection projection{value, rangeText, {}, value.size()};
    if (value == rangeText) {
        return projection;
    }
    std::vector<qsizetype> offsets;
    offsets.reserve(value.size() + 1);
    offsets.push_back(0);
    qsizetype j = 0;
    for (const QChar unit : value) {
        // A separator present in both texts is matched here first; only an unmatched one repeats
        // the offset. Value "a", LF, "b" against "ab" gives offsets 0, 1, 1, 2.
        if (j < rangeText.size() && unit == rangeText.at(j)) {
            ++j;
        } else if (!isSyntheticSeparator(unit)) {
            return std::nullopt;
        }
        offsets.push_back(j);
    }
    if (j != rangeText.size()) {
        return std::nullopt;
    }
    projection.offsets = std::move(offsets);
    return projection;
}

std::optional<TextRange> AXTextProjection::range(TextRange valueRange) const {
    const qsizetype l = valueRange.location;
    const qsizetype n = valueRange.length;
    // Subtracting avoids the overflow that `l + n` could cause.
    if (l < 0 || n < 0 || l > valueLength || n > valueLength - l) {
        return std::nullopt;
    }
    if (isIdentity()) {
        return valueRange;
    }
    const qsizetype s = offsets[l];
    const qsizetype e = offsets[l + n];
    // A shorter span means a value-only separator lies inside: with offsets 0, 1, 1, 2, location 0
    // and length 3 span only 2.
    if (e - s != n) {
        return std::nullopt;
    }
    return TextRange{s, n};
}

bool AXTextProjection::hasValueOnlySeparatorAt(qsizetype rangePosition) const {
    if (isIdentity()) {
        return false;
    }
    // The offsets grow by one for each unit the range text shares and stay put over a value-only one.
    const auto first = std::lower_bound(offsets.begin(), offsets.end(), rangePosition);
    return first != offsets.end() && *first == rangePosition && std::next(first) != offsets.end() &&
           *std::next(first) == rangePosition;
}

} // namespace tazel
