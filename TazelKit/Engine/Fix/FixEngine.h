#pragma once

#include "TazelKit/Engine/Fix/FixContext.h"
#include "TazelKit/Engine/Fix/FixOutcome.h"
#include "TazelKit/Engine/Fix/FixProvider.h"
#include "TazelKit/Engine/LocalTools/InlineAction.h"
#include "TazelKit/Engine/Text/TextHunk.h"
#include "TazelKit/Support/Async/Task.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tazel {

class Clock;

// Turns one request (a text, its context and an optional inline action) into a `FixOutcome`:
// - calculations, dates and list and case formatting are answered locally, with no connection;
// - code without prose is left alone, and code spans inside prose keep their text;
// - a single misspelled word is fixed by the local spelling pass without a call;
// - everything else goes to the provider under a deadline (`timeout`, `questionTimeout` for
//   questions) and the answer is cleaned and checked before it may replace the text;
// - a refusal is the outcome `refused`; a plain fix whose connection cannot be reached falls back
//   to the local spelling pass (`spellingOnly`);
// - with the local tools as the connection (`ProviderError::needsModel`), a plain fix is the
//   spelling pass alone (`spellingOnly`, or `unchanged` when it finds nothing) and any other
//   request fails with the connection's message.
// A value holding no state between calls; copies share the provider. Runs off the main thread in
// the caller's task and hops to the main thread only for the spelling pass.
class FixEngine {
public:
    // The local spelling pass: the corrections of a text. Runs on the main thread.
    using Spelling = std::function<std::vector<TextHunk>(const QString&)>;
    // Whether the user's text may enter the log (the "verboseLogging" default).
    using TextLogging = std::function<bool()>;

    // `questionTimeout` is raised to `timeout` when it is shorter. Deadlines and dates are read on
    // `clock`, which outlives every copy. Until `withSpelling` gives it a spelling pass the engine
    // makes no local corrections, and until `withTextLogging` says otherwise it logs no text of
    // the user.
    FixEngine(std::shared_ptr<FixProvider> provider, Clock& clock, double timeout, double questionTimeout,
              bool usesSpellCheck);

    const std::shared_ptr<FixProvider>& provider() const { return provider_; }
    Clock& clock() const { return *clock_; }
    double timeout() const { return timeout_; }
    double questionTimeout() const { return questionTimeout_; }
    bool usesSpellCheck() const { return usesSpellCheck_; }
    bool logsText() const { return textLogging_ && textLogging_(); }

    // A copy that asks `spelling` for its local corrections (the program's spell checker, a fake).
    FixEngine withSpelling(Spelling spelling) const;
    // A copy that asks `textLogging` before it logs a rejected answer with its texts.
    FixEngine withTextLogging(TextLogging textLogging) const;

    // Throws `CancellationError`, `InlineActionError`, `TimeoutError`, `FixEngineError`, or the
    // connection's own error.
    Task<FixOutcome> fix(QString text, FixContext context, std::optional<InlineAction> action) const;

    // Whether an error means that the connection is out of reach or cannot serve at the moment.
    static bool isReachabilityFailure(const std::exception_ptr& error);

private:
    std::shared_ptr<FixProvider> provider_;
    Clock* clock_;
    double timeout_;
    double questionTimeout_;
    bool usesSpellCheck_;
    Spelling spelling_;
    TextLogging textLogging_;
};

} // namespace tazel
