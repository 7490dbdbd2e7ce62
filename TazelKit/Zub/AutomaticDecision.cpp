/*
 * Converts decision reasons to their text and back through one table, so both directions agree.
 */
#include "TazelKit/Zub/AutomaticDecision.h"

namespace tazel {

namespace {

// Indexed by the numeric value of Reason, so the order must be that of the enum: eligible is 5 and
// picks the sixth entry.
constexpr std::array<const char*, 7> reasonRawValues{
    "invalid", "incomplete", "noEdit", "excluded", "uncertainSize", "eligible", "localSpelling"};

const char* rawValueOf(AutomaticDecision::Reason reason) {
    return reasonRawValues[static_cast<std::size_t>(static_cast<AutomaticDecision::Reason::Value>(reason))];
}

} // namespace

QString AutomaticDecision::Reason::rawValue() const {
    return QString::fromLatin1(rawValueOf(*this));
}

std::optional<AutomaticDecision::Reason> AutomaticDecision::Reason::fromRawValue(const QString& raw) {
    for (const Reason reason : allCases()) {
        if (raw == QLatin1String(rawValueOf(reason))) {
            return reason;
        }
    }
    return std::nullopt;
}

} // namespace tazel
