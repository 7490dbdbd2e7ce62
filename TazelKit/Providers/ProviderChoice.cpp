#include "TazelKit/Providers/ProviderChoice.h"

namespace tazel {

QString ProviderChoice::rawValue() const {
    switch (value_) {
    case managed:
        return QStringLiteral("managed");
    case auto_:
        return QStringLiteral("auto");
    case claude:
        return QStringLiteral("claude");
    case local:
        return QStringLiteral("local");
    }
    return {};
}

QString ProviderChoice::title() const {
    switch (value_) {
    case managed:
        return QStringLiteral("Tazel (free beta)");
    case auto_:
        return QStringLiteral("Custom model (prefer on-device)");
    case claude:
        return QStringLiteral("Custom model");
    case local:
        return QStringLiteral("On-device (not available on Linux)");
    }
    return {};
}

std::optional<ProviderChoice> ProviderChoice::fromRawValue(const QString& raw) {
    for (const ProviderChoice choice : allCases()) {
        if (choice.rawValue() == raw) {
            return choice;
        }
    }
    return std::nullopt;
}

} // namespace tazel
