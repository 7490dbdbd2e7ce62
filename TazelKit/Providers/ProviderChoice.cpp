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

std::optional<ProviderChoice> ProviderChoice::fromRawValue(const QString& raw) {
    for (const ProviderChoice choice : allCases()) {
        if (choice.rawValue() == raw) {
            return choice;
        }
    }
    return std::nullopt;
}

} // namespace tazel
