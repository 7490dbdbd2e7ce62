#include "TazelKit/Providers/LocalProvider.h"

#include "TazelKit/Engine/Fix/ProviderError.h"

#include <QOperatingSystemVersion>

namespace tazel {

QString LocalProvider::unavailabilityReason() {
    // Only the maker's own system offers the model; any other system counts as too old for it.
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    return unavailabilityReason(current.type() == QOperatingSystemVersion::MacOS ? current.majorVersion()
                                                                                 : 0);
}

QString LocalProvider::unavailabilityReason(int systemMajorVersion) {
    if (systemMajorVersion < 26) {
        return QStringLiteral("On-device models are not available on Linux.");
    }
    return QStringLiteral(
        "On-device AI isn\u2019t supported in this version of Tazel. Check for updates in the "
        "Help menu.");
}

Task<QString> LocalProvider::fix(QString, FixContext) {
    throw ProviderError::unavailable(unavailabilityReason());
    co_return QString();
}

} // namespace tazel
