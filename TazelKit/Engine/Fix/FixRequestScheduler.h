#pragma once

#include "TazelKit/Engine/Fix/FixContext.h"
#include "TazelKit/Engine/Fix/FixEngine.h"
#include "TazelKit/Engine/Fix/FixOutcome.h"
#include "TazelKit/Engine/Fix/RewriteInstruction.h"
#include "TazelKit/Engine/Fix/WritingMode.h"
#include "TazelKit/Engine/LocalTools/InlineAction.h"
#include "TazelKit/Support/Async/Task.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tazel {

class Clock;

// Stands between the coordinators and the fix engine:
// - identical requests in flight share one engine run, and every caller gets its outcome or error;
// - finished outcomes are kept for `ttl` seconds (at most `capacity` entries and `byteLimit` bytes)
//   and answer a repeated request without a run;
// - foreground requests (the user's own fix) cancel background work, and a background request is
//   refused while foreground work runs;
// - each caller may cancel its own wait; a run whose last caller left is cancelled;
// - the engine's streaming callbacks reach every caller waiting on the run.
// A cancelled, pre-empted or refused request ends with `CancellationError`. All bookkeeping runs
// one operation at a time on the scheduler's own serial executor; engine runs happen outside it.
//
//     FixRequestScheduler scheduler(engine, 60, 64, 256000);
//     FixOutcome outcome = co_await scheduler.fix(text, context, std::nullopt, configuration,
//                                                 FixRequestScheduler::Priority::foreground);
class FixRequestScheduler {
public:
    enum class Priority { foreground, background };

    // The identity of a request: equal keys share runs and cache entries.
    struct Key {
        std::optional<WritingMode> writingMode;
        QString text;
        QString app;
        QString locale;
        bool unfinished = false;
        bool question = false;
        std::optional<RewriteInstruction> rewrite;
        std::optional<QString> instructions;
        std::optional<InlineAction> action;
        QString configuration;

        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    // Seconds on a clock that only moves forward; callable from any thread.
    using Now = std::function<double()>;

    // A negative or NaN `ttl`, and a capacity or byte limit below 1, count as 0.
    FixRequestScheduler(FixEngine engine, double ttl, qsizetype capacity, qsizetype byteLimit, Now now);
    // The program's scheduler over `engine`: 60 s, 64 entries, 256000 bytes, on `clock`'s uptime.
    static std::shared_ptr<FixRequestScheduler> standard(const FixEngine& engine, Clock& clock);
    // Cancels every run and answers every waiting caller with `CancellationError`.
    ~FixRequestScheduler();
    FixRequestScheduler(const FixRequestScheduler&) = delete;
    FixRequestScheduler& operator=(const FixRequestScheduler&) = delete;

    // Fixes `text` through the engine, joined, cached and prioritised as above. Local inline
    // actions (calculations, dates, transforms) bypass all of it and run in the caller's task.
    Task<FixOutcome> fix(QString text, FixContext context, std::optional<InlineAction> action,
                         QString configuration, Priority priority);
    // Cancels every run, foreground included, and empties the cache. Safe to call and not await.
    Task<void> invalidate();
    // Cancels every background run.
    Task<void> cancelBackground();
    // How many callers wait on runs in flight (diagnostics, tests).
    Task<qsizetype> waitingCount();

    double ttl() const;
    qsizetype capacity() const;
    qsizetype byteLimit() const;

    class Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace tazel
