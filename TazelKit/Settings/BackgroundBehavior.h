#pragma once

#include "TazelKit/Support/RawValueEnumeration.h"

#include <QString>

#include <array>
#include <optional>

namespace tazel {

// What the program does in the background, as the settings show it: derived from the always-on
// switch, its mode and the prepare-shortcut switch. String raw values (also the identifier).
class BackgroundBehavior : public RawValueEnumeration<BackgroundBehavior> {
public:
    // The case `auto` is spelled `auto_` (a keyword in C++); its raw value is "auto".
    enum Value { off, prepare, suggest, auto_ };
    static constexpr std::array<const char*, 4> rawValues{"off", "prepare", "suggest", "auto"};

    constexpr BackgroundBehavior(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString id() const { return rawValue(); }

    QString title() const {
        switch (value_) {
        case off:
            return QStringLiteral("Off");
        case prepare:
            return QStringLiteral("Prepare shortcut only");
        case suggest:
            return QStringLiteral("Suggest fixes");
        case auto_:
            return QStringLiteral("Apply automatically");
        }
        return {};
    }

private:
    Value value_;
};

} // namespace tazel
