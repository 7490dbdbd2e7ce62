#pragma once

#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Providers/BetaStatus.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Published.h"
#include "TazelKit/Support/Signal.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tazel {

class Clock;

// The program's one observable record of the managed service's monthly allowance: the last
// status fetched, the last failure, and whether the status is older than the last managed call.
// Every finished managed call is noted (`noteResult`); the settings window asks for a fresh
// status (`refresh`). Lives on the main thread; every member is used there.
//
// A refresh asked for while one runs is dropped when no call was noted since the running one
// started, and otherwise runs once after it. A result that arrives after a newer call was noted
// is dropped.
class BetaUsageStore {
public:
    using FetchStatus = std::function<Task<BetaStatus>()>;

    static constexpr qint64 defaultLimit = 2000;

    // `locale` and `timeZoneID` (the device's when empty) shape the texts; the wait before a
    // refresh is kept on `clock`, which outlives the store.
    BetaUsageStore(FetchStatus fetchStatus, Clock& clock, QLocale locale = QLocale(),
                   QString timeZoneID = {});
    ~BetaUsageStore();
    BetaUsageStore(const BetaUsageStore&) = delete;
    BetaUsageStore& operator=(const BetaUsageStore&) = delete;

    // Fires before every change of a published member.
    const Signal<>& objectWillChange() const { return objectWillChange_; }
    const Published<std::optional<BetaStatus>>& status() const { return status_; }
    const Published<std::optional<BetaError>>& error() const { return error_; }
    const Published<bool>& isRefreshing() const { return isRefreshing_; }
    const Published<qint64>& revision() const { return revision_; }
    const Published<bool>& needsRefresh() const { return needsRefresh_; }

    // Fetches the status (after 0.5 s when a call was noted since the last fetch, so that the
    // service has counted it). Never fails; a cancelled refresh changes nothing.
    Task<void> refresh();
    // Records one finished managed call: none for a success, else its error. An exhausted
    // allowance shows at once (remaining 0). Starts no refresh.
    void noteResult(std::optional<BetaError> result);

    bool exhausted() const;
    // "Renews next month." or "Resets <date>.".
    QString resetSummary() const;
    // One line for a menu.
    QString menuSummary() const;
    // The longer text of the settings pane.
    QString summary() const;

private:
    void finishRefresh();

    Signal<> objectWillChange_;
    Published<std::optional<BetaStatus>> status_{std::nullopt, &objectWillChange_};
    Published<std::optional<BetaError>> error_{std::nullopt, &objectWillChange_};
    Published<bool> isRefreshing_{false, &objectWillChange_};
    Published<qint64> revision_{0, &objectWillChange_};
    Published<bool> needsRefresh_{true, &objectWillChange_};

    const FetchStatus fetchStatus_;
    Clock& clock_;
    const QLocale locale_;
    const QString timeZoneID_;
    bool statusFailure_ = false;
    qint64 activeRevision_ = -1;
    bool refreshQueued_ = false;
    std::vector<ScopedTask> queued_;
    // Expires with the store, so that a refresh finishing later leaves it alone.
    const std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace tazel
