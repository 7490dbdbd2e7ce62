#pragma once

#include "Platform/Accessibility.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Task.h"

#include <chrono>
#include <functional>

// An application that stops answering Accessibility calls for a while (paused, busy, swapping) has
// not changed its field: a write waits for it to answer again before it decides anything from what
// the field reads.
namespace tazel::ApplicationAnswer {

// How long a write waits for an application that stopped answering: as long as the application is
// given to take one change of its text.
constexpr std::chrono::seconds patience{15};

// Whether the element's application answers a read now; an application that leaves the read
// unanswered does not. Makes its call on the calling thread (see accessibilityCall).
bool answers(const AXElement& element);

// Waits until the element's application answers again, asking it every 100 ms on `clock`: true at
// once when it answers; false when it stays silent for `patience`, when `stopped` holds or when the
// task is cancelled.
Task<bool> awaitAnswer(Clock& clock, const Accessibility& accessibility, AXElement element, Duration patience,
                       std::function<bool()> stopped);

} // namespace tazel::ApplicationAnswer
