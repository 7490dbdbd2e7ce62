#pragma once

#include "TazelKit/Support/RawValueEnumeration.h"

#include <QString>

#include <array>
#include <optional>

namespace tazel {

// What always-on checking does with a fix it found: offer it, or apply it. String raw values
// (also the identifier): `AlwaysOnMode::suggest`, `mode.rawValue()`.
class AlwaysOnMode : public RawValueEnumeration<AlwaysOnMode> {
public:
    // The case `auto` is spelled `auto_` (a keyword in C++); its raw value is "auto".
    enum Value { suggest, auto_ };
    static constexpr std::array<const char*, 2> rawValues{"suggest", "auto"};

    constexpr AlwaysOnMode(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString id() const { return rawValue(); }

private:
    Value value_;
};

} // namespace tazel
