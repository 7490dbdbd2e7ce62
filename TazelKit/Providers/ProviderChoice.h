#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tazel {

// The AI connection the user chose. Behaves like an enumeration with string raw values:
// `ProviderChoice::claude`, `choice.rawValue()`, `ProviderChoice::fromRawValue("local")`.
// The case `auto` is spelled `auto_` (a keyword in C++); its raw value is "auto".
class ProviderChoice {
public:
    enum Value { managed, auto_, claude, local };

    constexpr ProviderChoice(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // In declaration order.
    static constexpr std::array<ProviderChoice, 4> allCases() { return {managed, auto_, claude, local}; }

    QString rawValue() const;
    // The name shown in the settings' connection picker.
    QString title() const;
    // Exact, case-sensitive comparison; any other text gives none.
    static std::optional<ProviderChoice> fromRawValue(const QString& raw);

private:
    Value value_;
};

} // namespace tazel
