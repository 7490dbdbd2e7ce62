#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace tazel {

// How text access may reach the fields of one application: let the system choose, Accessibility
// only, the clipboard, or never. Behaves like an enumeration with string raw values (its
// identifier and JSON form): `AppPolicy::disabled`, `policy.rawValue()`, `policy.title()`.
class AppPolicy {
public:
    // The case `auto` is spelled `auto_` (a keyword in C++); its raw value is "auto".
    enum Value { auto_, ax, pasteboard, disabled };

    constexpr AppPolicy(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array<AppPolicy, 4> allCases() { return {auto_, ax, pasteboard, disabled}; }

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;

    // Exact, case-sensitive comparison; any other text gives none.
    static std::optional<AppPolicy> fromRawValue(const QString& raw);

private:
    Value value_;
};

inline std::size_t qHash(AppPolicy policy, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(static_cast<AppPolicy::Value>(policy)), seed);
}

} // namespace tazel

template <>
struct std::hash<tazel::AppPolicy> {
    std::size_t operator()(tazel::AppPolicy policy) const noexcept { return tazel::qHash(policy); }
};
