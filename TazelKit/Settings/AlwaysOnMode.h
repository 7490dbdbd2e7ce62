#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tazel {

// What always-on checking does with a fix it found: offer it, or apply it. String raw values
// (also the identifier): `AlwaysOnMode::suggest`, `mode.rawValue()`.
class AlwaysOnMode {
public:
    // The case `auto` is spelled `auto_` (a keyword in C++); its raw value is "auto".
    enum Value { suggest, auto_ };

    constexpr AlwaysOnMode(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array<AlwaysOnMode, 2> allCases() { return {suggest, auto_}; }

    QString rawValue() const {
        return value_ == suggest ? QStringLiteral("suggest") : QStringLiteral("auto");
    }
    QString id() const { return rawValue(); }

    // Exact, case-sensitive comparison; any other text gives none.
    static std::optional<AlwaysOnMode> fromRawValue(const QString& raw) {
        for (const AlwaysOnMode mode : allCases()) {
            if (mode.rawValue() == raw) {
                return mode;
            }
        }
        return std::nullopt;
    }

private:
    Value value_;
};

} // namespace tazel
