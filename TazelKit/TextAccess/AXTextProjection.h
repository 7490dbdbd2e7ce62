#pragma once

#include "Platform/TextRange.h"

#include <QString>

#include <optional>
#include <vector>

namespace tazel {

// The relation between a field's whole value and its range-addressable text, for editors whose
// value carries line or paragraph separators that range reads and writes do not count. Maps value
// positions to range-text positions; only ranges free of such extra separators can be mapped.
// Positions and lengths are UTF-16 units.
struct AXTextProjection {
    QString value;
    QString rangeText;
    // Empty for the identity; else valueLength + 1 entries: entry i is the number of range-text
    // units that correspond to the value's first i units.
    std::vector<qsizetype> offsets;
    qsizetype valueLength = 0;

    // Nothing when `rangeText` is not `value` with some synthetic separators (line feed, carriage
    // return, line separator, paragraph separator) deleted.
    static std::optional<AXTextProjection> make(const QString& value, const QString& rangeText);

    bool isIdentity() const { return offsets.empty(); }
    // The same stretch in range-text coordinates; nothing when the range is out of bounds or
    // contains a synthetic separator.
    std::optional<TextRange> range(TextRange valueRange) const;

    // Whether a separator that exists only in the value stands at this position of the range text,
    // so that the position stands for more than one place of the value.
    bool hasValueOnlySeparatorAt(qsizetype rangePosition) const;

    static bool isSyntheticSeparator(QChar unit);
};

} // namespace tazel
