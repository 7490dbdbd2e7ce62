#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tazel {

// What the program does in the background, as the settings show it: derived from the always-on
// switch, its mode and the prepare-shortcut switch. String raw values (also the identifier).
class BackgroundBehavior {
public:
    // The case `auto` is spelled `auto_` (a keyword in C++); its raw value is "auto".
    enum Value { off, prepare, suggest, auto_ };

    constexpr BackgroundBehavior(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array<BackgroundBehavior, 4> allCases() { return {off, prepare, suggest, auto_}; }

    QString rawValue() const {
        switch (value_) {
        case off:
            return QStringLiteral("off");
        case prepare:
            return QStringLiteral("prepare");
        case suggest:
            return QStringLiteral("suggest");
        case auto_:
            return QStringLiteral("auto");
        }
        return {};
    }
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

    // Exact, case-sensitive comparison; any other text gives none.
    static std::optional<BackgroundBehavior> fromRawValue(const QString& raw) {
        for (const BackgroundBehavior behavior : allCases()) {
            if (behavior.rawValue() == raw) {
                return behavior;
            }
        }
        return std::nullopt;
    }

private:
    Value value_;
};

} // namespace tazel
