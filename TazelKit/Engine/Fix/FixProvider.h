#pragma once

#include "TazelKit/Engine/Fix/FixContext.h"
#include "TazelKit/Support/Async/Task.h"

#include <QString>

namespace tazel {

// What every AI connection implements. `fix` sends a text with its context and returns the
// connection's answer as received, before any cleaning (the engine cleans and checks it). It may
// run several times at once on different threads, and should stop when its task is cancelled:
// the engine's deadline cancels it and drops whatever it produces later. It throws
// `ProviderError`, another connection error (`BetaError`), or `CancellationError`.
class FixProvider {
public:
    virtual ~FixProvider() = default;

    // Display name, written into the engine's timing log line.
    virtual QString name() const = 0;
    virtual Task<QString> fix(QString text, FixContext context) = 0;
    // A hint that a request is likely soon; a connection may prepare for it. Does nothing by default.
    virtual void warmUp() {}

protected:
    FixProvider() = default;
    FixProvider(const FixProvider&) = default;
    FixProvider& operator=(const FixProvider&) = default;
};

} // namespace tazel
