#pragma once

#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Task.h"

#include <functional>

// The short wait after a synthetic paste: polls whether the paste has landed, with a back-off.
namespace tazel::PasteSettlement {

// Returns once `consumed()` is true or `timeout` seconds (uptime of `clock`) have passed since the call,
// without telling which. Asks `consumed()` before every sleep and once after the last; the sleeps
// are 5, 10, 20, 40, 40, ... ms, the last one cut to what remains. Throws only CancellationError.
Task<void> wait(Clock& clock, double timeout, std::function<Task<bool>()> consumed);
// The same with a test that answers at once.
Task<void> wait(Clock& clock, double timeout, std::function<bool()> consumed);

} // namespace tazel::PasteSettlement
