/*
 * Converts kinds to and from their strings through one table indexed by the enumerator's value.
 */
#include "TazelKit/Zub/InstructionKind.h"

namespace tazel {

namespace {

// Must keep the order of InstructionKind::Value: fixOnly is 4 and gives "fix_only". Reordering one
// alone would swap names silently.
constexpr std::array<const char*, 8> rawValues{"tone",     "length", "format",   "translate",
                                               "fix_only", "reply",  "question", "custom"};

const char* rawValueOf(InstructionKind kind) {
    return rawValues[static_cast<std::size_t>(static_cast<InstructionKind::Value>(kind))];
}

} // namespace

QString InstructionKind::rawValue() const {
    return QString::fromLatin1(rawValueOf(*this));
}

// The match is exact, so "Tone" gives none.
std::optional<InstructionKind> InstructionKind::fromRawValue(const QString& raw) {
    for (const InstructionKind kind : allCases()) {
        if (raw == QLatin1String(rawValueOf(kind))) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace tazel
