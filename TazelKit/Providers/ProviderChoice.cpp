#include "TazelKit/Providers/ProviderChoice.h"

namespace tazel {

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

} // namespace tazel
