#pragma once

#include "TazelKit/Support/Error.h"

namespace tazel {

// The deadline of `withTimeout` passed first. `seconds` is the deadline as the caller gave it
// (0 for a deadline that was not a finite positive number).
class TimeoutError : public Error {
public:
    explicit TimeoutError(double seconds) : seconds(seconds) {}

    // "Timed out after N seconds." with N the seconds truncated toward zero.
    QString errorDescription() const override;

    bool operator==(const TimeoutError& other) const { return seconds == other.seconds; }

    double seconds;
};

} // namespace tazel
