#pragma once

#include "TazelKit/Support/Error.h"

namespace tazel {

// The standard cancellation error: thrown by `checkCancellation()`, by sleeps of a cancelled task
// and by every operation that gives up because its task was cancelled. Cancellation is silent:
// callers end quietly on it instead of showing its message.
class CancellationError : public Error {
public:
    CancellationError() = default;
    QString errorDescription() const override { return QStringLiteral("The operation was cancelled."); }
    bool operator==(const CancellationError&) const { return true; }
};

} // namespace tazel
