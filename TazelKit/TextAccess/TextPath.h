#pragma once

#include "TazelKit/Support/RawValueEnumeration.h"

#include <array>

namespace tazel {

// Which of the two access paths produced a capture. Behaves like an enumeration with string raw
// values, also the JSON form: `TextPath::ax`, `path.rawValue()`, `TextPath::fromRawValue("ax")`.
class TextPath : public RawValueEnumeration<TextPath> {
public:
    enum Value { ax, pasteboard };
    static constexpr std::array<const char*, 2> rawValues{"ax", "pasteboard"};

    constexpr TextPath(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

private:
    Value value_;
};

} // namespace tazel
