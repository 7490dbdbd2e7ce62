#pragma once

#include "TazelKit/Support/Error.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tazel {

// A failure of the maker's managed service, known by the code text the service sends.
class BetaError : public Error {
public:
    enum class Kind {
        quotaExhausted,
        paused,
        unavailable,
        registrationLimited,
        busy,
        duplicate,
        invalidInput,
        unregistered,
        offline,
    };

    explicit BetaError(Kind kind) : kind_(kind) {}

    // The case with exactly this code (case-sensitive), or none.
    static std::optional<BetaError> fromRawValue(const QString& code);
    // The error a failed response's body stands for: its envelope {"error":{"code":...}};
    // "input_too_large" means `invalidInput`; anything unreadable or unknown is `unavailable`.
    static BetaError response(const QByteArray& body);

    Kind kind() const { return kind_; }
    QString rawValue() const;
    QString errorDescription() const override;

    friend bool operator==(const BetaError& a, const BetaError& b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

inline size_t qHash(const BetaError& error, size_t seed = 0) {
    return ::qHash(error.rawValue(), seed);
}

} // namespace tazel
