#pragma once

#include "TazelKit/Support/RawValueEnumeration.h"

#include <QString>

#include <array>
#include <optional>

namespace tazel {

// The AI connection the user chose. Behaves like an enumeration with string raw values:
// `ProviderChoice::claude`, `choice.rawValue()`, `ProviderChoice::fromRawValue("local")`.
// The case `auto` is spelled `auto_` (a keyword in C++); its raw value is "auto".
class ProviderChoice : public RawValueEnumeration<ProviderChoice> {
public:
    enum Value { managed, auto_, claude, local };
    static constexpr std::array<const char*, 4> rawValues{"managed", "auto", "claude", "local"};

    constexpr ProviderChoice(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // The name shown in the settings' connection picker.
    QString title() const;

private:
    Value value_;
};

} // namespace tazel
