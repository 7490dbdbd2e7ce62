#pragma once

#include "TazelKit/Support/RawValueEnumeration.h"

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace tazel {

// How far an automatic edit may go, from none at all to a full rewrite. Behaves like an
// enumeration with string raw values (its wire and JSON form); levels compare by rank, so
// `EditLevel::typo < EditLevel::polish` and `std::min(a, b)` is the lower of two levels.
class EditLevel : public RawValueEnumeration<EditLevel> {
public:
    enum Value { skip, typo, polish, rewrite };
    static constexpr std::array<const char*, 4> rawValues{"skip", "typo", "polish", "rewrite"};

    constexpr EditLevel(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // The position in `allCases`: skip 0, typo 1, polish 2, rewrite 3.
    constexpr int rank() const { return static_cast<int>(value_); }
    // One rank lower; skip stays skip.
    constexpr EditLevel reduced() const { return value_ == skip ? skip : static_cast<Value>(value_ - 1); }

private:
    Value value_;
};

} // namespace tazel
