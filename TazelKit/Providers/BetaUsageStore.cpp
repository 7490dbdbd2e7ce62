/*
 * Keeps the shown allowance in step with the managed calls. noteResult() raises the revision and
 * marks the status stale; refresh() fetches a status and applies it only while the revision is
 * still the one it started with; finishRefresh() then starts a queued run. The texts are derived
 * from the same published fields and look at exhaustion first. Since all of this runs on the main
 * thread, state can change under refresh() only where it waits, and the flags need no lock.
 */
#include "TazelKit/Providers/BetaUsageStore.h"

#include "TazelKit/Providers/BetaUsageText.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/Sleep.h"

#include <chrono>

namespace tazel {

namespace {

// Gives the service time to count the call just noted before its allowance is read.
constexpr std::chrono::milliseconds settleDelay{500};

bool isKind(const std::optional<BetaError>& error, BetaError::Value kind) {
    return error && *error == kind;
}

} // namespace

BetaUsageStore::BetaUsageStore(FetchStatus fetchStatus, Clock& clock, QLocale locale, QString timeZoneID)
    : fetchStatus_(std::move(fetchStatus))
    , clock_(clock)
    , locale_(std::move(locale))
    , timeZoneID_(std::move(timeZoneID)) {
}

BetaUsageStore::~BetaUsageStore() = default;

void BetaUsageStore::noteResult(std::optional<BetaError> result) {
    // A refresh under way compares this number with the one it started from, so raising it makes
    // that refresh discard its result.
    revision_.set(revision_.value() + 1);
    needsRefresh_.set(true);
    // The error now comes from a call, not from a fetch, so a later good fetch clears it only if
    // it is of a kind that a status disproves.
    statusFailure_ = false;
    // Read before the next statement moves `result` away.
    const bool quotaExhausted = isKind(result, BetaError::quotaExhausted);
    error_.set(std::move(result));
    if (quotaExhausted) {
        const std::optional<BetaStatus>& old = status_.value();
        // Only the remaining count is forced to 0; the rest is kept. A status of limit 2000, used
        // 1990, remaining 10 becomes 2000, 1990, 0; with no status yet it is 2000, 0, 0.
        status_.set(BetaStatus{old ? old->limit : defaultLimit, old ? old->used : 0, 0,
                               old ? old->resetsAt : std::nullopt});
    }
}

Task<void> BetaUsageStore::refresh() {
    if (isRefreshing_.value()) {
        // The running fetch will drop its result, so one more run is needed. Several such requests
        // set the same flag and still lead to one run.
        if (activeRevision_ != revision_.value()) {
            refreshQueued_ = true;
        }
        co_return;
    }
    isRefreshing_.set(true);
    const qint64 started = revision_.value();
    activeRevision_ = started;
    // This copy belongs to the coroutine, so it can be tested after a wait even when the store
    // itself has been destroyed.
    const std::weak_ptr<int> alive = lifetime_;

    std::optional<BetaStatus> fetched;
    std::exception_ptr failure;
    try {
        // needsRefresh_ starts as true, so the revision test is what spares the first fetch the
        // delay when no call has been noted.
        if (needsRefresh_.value() && revision_.value() >= 1) {
            co_await sleepFor(clock_, settleDelay);
            if (alive.expired()) {
                co_return; // the store went during the wait: nothing of it may be touched
            }
        }
        BetaStatus status = co_await fetchStatus_();
        checkCancellation();
        fetched = status;
    } catch (...) {
        // Only kept here: the store may be gone at this point too, and the lifetime check must
        // come before any member is touched.
        failure = std::current_exception();
    }
    if (alive.expired()) {
        co_return;
    }

    // If the fetch started at revision 3 and a call was noted meanwhile, the revision is 4: status
    // and failure are both dropped, and needsRefresh_ stays true.
    if (revision_.value() == started) {
        if (fetched) {
            status_.set(fetched);
            needsRefresh_.set(false);
            // A good status disproves an earlier fetch failure and the offline and unregistered
            // errors; an exhausted error is set again below if nothing remains. Other errors of a
            // call, such as `busy`, stay until the next call is noted.
            const std::optional<BetaError>& current = error_.value();
            if (statusFailure_ || isKind(current, BetaError::offline) ||
                isKind(current, BetaError::unregistered) || isKind(current, BetaError::quotaExhausted)) {
                error_.set(std::nullopt);
            }
            statusFailure_ = false;
            if (fetched->remaining == 0) {
                error_.set(BetaError(BetaError::quotaExhausted));
            }
        } else if (!isCancelled()) {
            try {
                std::rethrow_exception(failure);
            } catch (const CancellationError&) {
                // Cancellation changes nothing.
            } catch (const BetaError& error) {
                error_.set(error);
                statusFailure_ = true;
            } catch (...) {
                // error_ can hold only a BetaError, so failures of other types are shown as
                // `unavailable`.
                error_.set(BetaError(BetaError::unavailable));
                statusFailure_ = true;
            }
        }
    }
    // Also reached when the result was dropped or the refresh cancelled; otherwise isRefreshing_
    // would stay true and block later refreshes.
    finishRefresh();
}

void BetaUsageStore::finishRefresh() {
    // Must be cleared before the queued run starts, or that run would return at its first test.
    isRefreshing_.set(false);
    if (!refreshQueued_) {
        return;
    }
    refreshQueued_ = false;
    // Nothing else shrinks this list. When this runs inside a queued task, that task is not
    // finished yet and stays until a later pass.
    std::erase_if(queued_, [](const ScopedTask& task) { return task.handle().isFinished(); });
    const std::weak_ptr<int> alive = lifetime_;
    queued_.emplace_back(spawnOn(MainExecutor::shared(), [this, alive]() -> Task<void> {
        // The store may go before the task starts, so `this` is used only after this check.
        if (!alive.expired()) {
            co_await refresh();
        }
    }));
}

bool BetaUsageStore::exhausted() const {
    return isKind(error_.value(), BetaError::quotaExhausted) ||
           (status_.value() && status_.value()->remaining == 0);
}

QString BetaUsageStore::resetSummary() const {
    const std::optional<BetaStatus>& status = status_.value();
    if (!status || !status->resetsAt) {
        return QStringLiteral("Renews next month.");
    }
    return QStringLiteral("Resets ") + BetaUsageText::renewalDate(*status->resetsAt, locale_, timeZoneID_) +
           QLatin1Char('.');
}

QString BetaUsageStore::menuSummary() const {
    if (exhausted()) {
        return QStringLiteral("Monthly allowance used \u00B7 Options\u2026");
    }
    if (error_.value()) {
        return QStringLiteral("Free beta \u00B7 Connection help\u2026");
    }
    const std::optional<BetaStatus>& status = status_.value();
    // A stale count is not shown, even when a status is at hand.
    if (needsRefresh_.value() || !status) {
        return QStringLiteral("Free beta \u00B7 Check allowance\u2026");
    }
    return QStringLiteral("Free beta \u00B7 Up to ") + BetaUsageText::count(status->remaining, locale_) +
           QStringLiteral(" calls left");
}

QString BetaUsageStore::summary() const {
    if (exhausted()) {
        return QStringLiteral("Monthly allowance used. ") + resetSummary() +
               QStringLiteral(" Math and formatting still work.");
    }
    if (const std::optional<BetaError>& error = error_.value()) {
        return error->errorDescription();
    }
    const std::optional<BetaStatus>& status = status_.value();
    // Without any status, a pending refresh falls through to the introductory text at the end,
    // unlike in the menu line.
    if (status && needsRefresh_.value()) {
        return QStringLiteral("Updating your allowance\u2026 Local tools are unlimited.");
    }
    if (status) {
        return BetaUsageText::count(status->used, locale_) + QStringLiteral(" calls used \u00B7 Up to ") +
               BetaUsageText::count(status->remaining, locale_) + QStringLiteral(" left. ") + resetSummary();
    }
    return QStringLiteral("Up to ") + BetaUsageText::count(defaultLimit, locale_) +
           QStringLiteral(" free AI calls each month. No account needed.");
}

} // namespace tazel
