#pragma once

#include "TazelKit/Support/Error.h"
#include "TazelKit/Support/RawValueEnumeration.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace tazel {

// A failure of the maker's managed service. Behaves like an enumeration with string raw values,
// the code texts the service sends: `BetaError::busy`, `error.rawValue()` ("busy"),
// `BetaError::fromRawValue("beta_paused")`.
class BetaError : public Error, public RawValueEnumeration<BetaError> {
public:
    enum Value {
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
    static constexpr std::array<const char*, 9> rawValues{
        "quota_exhausted",      "beta_paused",  "beta_unavailable",
        "registration_limited", "busy",         "duplicate_request",
        "invalid_input",        "unregistered", "offline"};

    explicit BetaError(Value value) : value_(value) {}
    operator Value() const { return value_; }

    // The error a failed response's body stands for: its envelope {"error":{"code":...}};
    // "input_too_large" means `invalidInput`; anything unreadable or unknown is `unavailable`.
    static BetaError response(const QByteArray& body);

    QString errorDescription() const override;

private:
    Value value_;
};

} // namespace tazel
