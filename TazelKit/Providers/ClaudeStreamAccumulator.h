#pragma once

#include "TazelKit/Providers/SSEEvent.h"

#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>

namespace tazel {

// Folds the events of one streamed Messages answer into a `Result`. JSON is read loosely: a
// member that is missing or of another JSON type counts as absent and the event is skipped or
// partly applied. Only data that is not a JSON object, and an "error" event, make `consume` throw
// (`ProviderError`); a call that throws changes nothing. One accumulator per response (per
// attempt); it never resets itself, so events after "message_stop" still apply.
class ClaudeStreamAccumulator {
public:
    struct Result {
        QString text;                           // the answer text so far
        std::optional<QString> stopReason;      // as sent: "end_turn", "max_tokens", "refusal", ...
        std::optional<QString> refusalCategory; // from the stop details
        std::optional<QString> model;           // named by "message_start"
        bool fallbackUsed = false;              // a "fallback" content block started
        bool finished = false;                  // "message_stop" arrived
        qint64 inputTokens = 0;
        qint64 outputTokens = 0;
        qint64 webSearches = 0; // server-side web searches

        friend bool operator==(const Result&, const Result&) = default;
    };

    ClaudeStreamAccumulator() = default;

    // Applies one event. Throws `ProviderError::malformedStream("non-JSON event: ...")` for data
    // that is not a JSON object, and `ProviderError::http` with status 0 for an "error" event.
    void consume(const SSEEvent& event);

    const Result& result() const { return result_; }

private:
    Result result_;
    std::map<qint64, QString> blockTypes_; // content-block index to the block's type
};

} // namespace tazel
