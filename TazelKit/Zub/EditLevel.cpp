/*
 * Converts levels to and from their strings, with the rank as the index into the list of names.
 */
#include "TazelKit/Zub/EditLevel.h"

namespace tazel {

namespace {

constexpr std::array<const char*, 4> rawValues{"skip", "typo", "polish", "rewrite"};

} // namespace

QString EditLevel::rawValue() const {
    return QString::fromLatin1(rawValues[static_cast<std::size_t>(rank())]);
}

// The match is exact, so "Typo" gives none.
std::optional<EditLevel> EditLevel::fromRawValue(const QString& raw) {
    for (const EditLevel level : allCases()) {
        if (raw == QLatin1String(rawValues[static_cast<std::size_t>(level.rank())])) {
            return level;
        }
    }
    return std::nullopt;
}

} // namespace tazel
