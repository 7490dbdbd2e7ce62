#pragma once

#include "TazelKit/Support/RawValueEnumeration.h"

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
    class Reason : public RawValueEnumeration<Reason> {
    public:
        enum Value { invalid, incomplete, noEdit, excluded, uncertainSize, eligible, localSpelling };
        static constexpr std::array<const char*, 7> rawValues{
            "invalid", "incomplete", "noEdit", "excluded", "uncertainSize", "eligible", "localSpelling"};

        constexpr Reason(Value value) : value_(value) {}
        constexpr operator Value() const { return value_; }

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
