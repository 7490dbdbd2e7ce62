/*
 * Tests whether an application responds to Accessibility reads, and waits for it by repeating that
 * test with pauses until an answer, a stop, a cancellation or the deadline ends the loop.
 */
#include "TazelKit/TextAccess/ApplicationAnswer.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AccessibilityCall.h"

namespace tazel::ApplicationAnswer {

namespace {

using namespace std::chrono_literals;

constexpr Duration askInterval = 100ms;

} // namespace

// Other errors still count as an answer, since the application did reply; a null element does not.
bool answers(const AXElement& element) {
    return element && element->copyAttributeValue(AXAttributeName::value).error != AXError::cannotComplete;
}

Task<bool> awaitAnswer(Clock& clock, const Accessibility& accessibility, AXElement element, Duration patience,
                       std::function<bool()> stopped) {
    const Duration deadline = clock.uptime() + patience;
    bool waited = false;
    while (true) {
        if (isCancelled() || (stopped && stopped())) {
            co_return false;
        }
        const bool answered =
            co_await accessibilityCall(accessibility, [&element] { return answers(element); });
        if (answered) {
            if (waited) {
                qCInfo(Log::textAccess, "The application answers again");
            }
            co_return true;
        }
        if (!waited) {
            qCInfo(Log::textAccess, "The application does not answer; waiting for it");
            waited = true;
        }
        // Checked after asking, so even zero patience allows one read. A pause begun just before
        // the deadline is followed by one more.
        if (clock.uptime() >= deadline) {
            co_return false;
        }
        bool cancelled = false;
        try {
            co_await sleepFor(clock, askInterval);
        } catch (const CancellationError&) {
            // Cancellation during the pause becomes a plain false instead of an exception for the
            // caller.
            cancelled = true;
        }
        if (cancelled) {
            co_return false;
        }
    }
}

} // namespace tazel::ApplicationAnswer
