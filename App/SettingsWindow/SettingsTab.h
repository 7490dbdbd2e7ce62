#pragma once

#include "TazelKit/Support/RawValueEnumeration.h"

#include <QString>

#include <array>
#include <optional>

namespace tazel {

// The tabs of the settings window, in toolbar order. The raw values are the toolbar items'
// identifiers.
class SettingsTab : public RawValueEnumeration<SettingsTab> {
public:
    enum Value { general, writing, apps, provider };
    static constexpr std::array<const char*, 4> rawValues{"general", "writing", "apps", "provider"};

    constexpr SettingsTab(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString title() const;
    // The name of its symbol image.
    QString symbol() const;

private:
    Value value_;
};

} // namespace tazel
