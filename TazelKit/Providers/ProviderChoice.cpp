/*
 * Gives each connection choice the title shown to the user; a value outside the four cases leaves
 * the switch and yields an empty string.
 */
#include "TazelKit/Providers/ProviderChoice.h"

namespace tazel {

QString ProviderChoice::title() const {
    switch (value_) {
    case managed:
        return QStringLiteral("Tazel (free beta)");
    case auto_:
        return QStringLiteral("Custom model (local tools when it cannot answer)");
    case claude:
        return QStringLiteral("Custom model");
    case local:
        return QStringLiteral("Local tools (on this computer)");
    }
    return {};
}

} // namespace tazel
