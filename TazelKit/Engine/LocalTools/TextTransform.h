#pragma once

#include "TazelKit/Support/RawValueEnumeration.h"

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace tazel {

// A list or case format that an inline command asks for. Behaves like an enumeration with string
// raw values: `TextTransform::bulleted`, `t.rawValue()`, `TextTransform::fromRawValue("numbered")`.
class TextTransform : public RawValueEnumeration<TextTransform> {
public:
    enum Value { bulleted, numbered, uppercase, lowercase, titleCase, sentenceCase };
    static constexpr std::array<const char*, 6> rawValues{"bulleted",  "numbered",  "uppercase",
                                                          "lowercase", "titleCase", "sentenceCase"};

    constexpr TextTransform(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

private:
    Value value_;
};

} // namespace tazel
