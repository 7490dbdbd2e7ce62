#pragma once

#include "TazelKit/Support/Error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tazel {

// The managed service's monthly allowance: calls allowed, used and left this month, and when it
// renews (seconds since 1970-01-01 00:00 UTC; none when the service gives no renewal time).
struct BetaStatus {
    qint64 limit = 0;
    qint64 used = 0;
    qint64 remaining = 0;
    std::optional<double> resetsAt;

    // A status body that is not a JSON object with the three whole counts ("limit", "used",
    // "remaining") and an optional number or null "resetsAt". Other members are ignored.
    class DecodingError : public Error {
    public:
        explicit DecodingError(QString description) : description_(std::move(description)) {}
        QString errorDescription() const override { return description_; }

    private:
        QString description_;
    };

    // Reads the status call's JSON body. Throws `DecodingError`.
    static BetaStatus decode(const QByteArray& json);

    friend bool operator==(const BetaStatus&, const BetaStatus&) = default;
};

} // namespace tazel
