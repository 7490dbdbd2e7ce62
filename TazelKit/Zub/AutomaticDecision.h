#pragma once

#include "TazelKit/Zub/ContextKind.h"
#include "TazelKit/Zub/EditLevel.h"

#include <QString>

#include <array>
#include <optional>

namespace tazel {

// The outcome of one decision about a field's text: its writing context, the level to generate
// and write (skip means no edit) and why.
struct AutomaticDecision {
    // Why a decision came out as it did; the raw values appear in log lines.
    class Reason {
    public:
        enum Value { invalid, incomplete, noEdit, excluded, uncertainSize, eligible, localSpelling };

        constexpr Reason(Value value) : value_(value) {}
        constexpr operator Value() const { return value_; }

        static constexpr std::array<Reason, 7> allCases() {
            return {invalid, incomplete, noEdit, excluded, uncertainSize, eligible, localSpelling};
        }

        // "invalid", "incomplete", "noEdit", "excluded", "uncertainSize", "eligible",
        // "localSpelling".
        QString rawValue() const;
        static std::optional<Reason> fromRawValue(const QString& raw);

    private:
        Value value_;
    };

    ContextKind context;
    EditLevel level;
    Reason reason;

    friend bool operator==(const AutomaticDecision& a, const AutomaticDecision& b) {
        return a.context == b.context && a.level == b.level && a.reason == b.reason;
    }
};

} // namespace tazel
