#pragma once

#include "TazelKit/Support/RawValueEnumeration.h"

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace tazel {

// How text access may reach the fields of one application: let the system choose, Accessibility
// only, the clipboard, or never. Behaves like an enumeration with string raw values (its
// identifier and JSON form): `AppPolicy::disabled`, `policy.rawValue()`, `policy.title()`.
class AppPolicy : public RawValueEnumeration<AppPolicy> {
public:
    // The case `auto` is spelled `auto_` (a keyword in C++); its raw value is "auto".
    enum Value { auto_, ax, pasteboard, disabled };
    static constexpr std::array<const char*, 4> rawValues{"auto", "ax", "pasteboard", "disabled"};

    constexpr AppPolicy(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString id() const { return rawValue(); }
    QString title() const;

private:
    Value value_;
};

} // namespace tazel
