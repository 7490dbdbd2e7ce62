#pragma once

#include "TazelKit/Engine/Fix/FixProvider.h"

#include <QString>

namespace tazel {

// The on-device connection. No on-device model is available to this program, so it always
// reports itself unavailable: every request fails at once with `ProviderError::unavailable` and
// the reason below, which the fix engine treats as a connection out of reach.
class LocalProvider final : public FixProvider {
public:
    static constexpr bool isAvailable = false;

    // Why the on-device model cannot be used, for the running system.
    static QString unavailabilityReason();
    // The reason for a system of the given major version (below 26: the model needs a newer system).
    static QString unavailabilityReason(int systemMajorVersion);

    QString name() const override { return QStringLiteral("On-device"); }
    Task<QString> fix(QString text, FixContext context) override;
};

} // namespace tazel
