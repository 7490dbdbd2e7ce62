#include "TazelKit/TextAccess/AppPolicy.h"

namespace tazel {

QString AppPolicy::rawValue() const {
    switch (value_) {
    case auto_:
        return QStringLiteral("auto");
    case ax:
        return QStringLiteral("ax");
    case pasteboard:
        return QStringLiteral("pasteboard");
    case disabled:
        return QStringLiteral("disabled");
    }
    return {};
}

QString AppPolicy::title() const {
    switch (value_) {
    case auto_:
        return QStringLiteral("Automatic");
    case ax:
        return QStringLiteral("Accessibility only");
    case pasteboard:
        return QStringLiteral("Clipboard");
    case disabled:
        return QStringLiteral("Disabled");
    }
    return {};
}

std::optional<AppPolicy> AppPolicy::fromRawValue(const QString& raw) {
    for (const AppPolicy policy : allCases()) {
        if (policy.rawValue() == raw) {
            return policy;
        }
    }
    return std::nullopt;
}

} // namespace tazel
