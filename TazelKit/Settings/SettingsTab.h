#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tazel {

// The tabs of the settings window, in toolbar order. The raw values are the toolbar items'
// identifiers.
class SettingsTab {
public:
    enum Value { general, writing, apps, provider };

    constexpr SettingsTab(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array<SettingsTab, 4> allCases() { return {general, writing, apps, provider}; }

    QString rawValue() const;
    QString title() const;
    // The name of its symbol image.
    QString symbol() const;
    // Exact, case-sensitive; a title ("Advanced") or any other text gives none.
    static std::optional<SettingsTab> fromRawValue(const QString& raw);

private:
    Value value_;
};

} // namespace tazel
