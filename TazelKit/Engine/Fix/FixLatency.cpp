/*
 * Stores the first time of each stage, measured from construction, and writes them out as one
 * line. Only the stage map changes after construction, so it alone is guarded by the lock.
 */
#include "TazelKit/Engine/Fix/FixLatency.h"

#include "TazelKit/Support/Log.h"

#include <QStringList>
#include <QUuid>

#include <chrono>

namespace tazel {

namespace {

QString milliseconds(double value) {
    return QString::number(value, 'f', 2);
}

} // namespace

double FixLatency::systemUptime() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

FixLatency::FixLatency() : FixLatency(&FixLatency::systemUptime) {
}

// `uptime_` must stay declared before `started_`, whose initialiser calls it.
FixLatency::FixLatency(UptimeClock uptime)
    : uptime_(std::move(uptime))
    , started_(uptime_())
    , id_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) {
}

void FixLatency::mark(Stage stage) {
    const std::lock_guard guard(lock_);
    if (stages_.contains(stage)) {
        return;
    }
    // With a start at 10.0 seconds, a mark at 10.25 stores 250 milliseconds.
    stages_.emplace(stage, (uptime_() - started_) * 1000.0);
}

std::optional<double> FixLatency::elapsed(Stage stage) const {
    const std::lock_guard guard(lock_);
    const auto found = stages_.find(stage);
    return found == stages_.end() ? std::nullopt : std::optional<double>(found->second);
}

QString FixLatency::finish() const {
    std::map<Stage::Value, double> copy;
    {
        // Copied so that formatting and logging run without holding up threads that mark stages.
        const std::lock_guard guard(lock_);
        copy = stages_;
    }
    QStringList pieces;
    // Follows the declared order of the stages, whatever order they were marked in; unmarked
    // stages are left out.
    for (const Stage stage : Stage::allCases()) {
        const auto found = copy.find(stage);
        if (found != copy.end()) {
            pieces << stage.rawValue() + u'=' + milliseconds(found->second) + QStringLiteral("ms");
        }
    }
    // Measured up to this call, so a later call reports a larger total.
    const double total = (uptime_() - started_) * 1000.0;
    const QString line =
        QStringLiteral("Fix latency id=%1 %2 total=%3ms").arg(id_, pieces.join(u' '), milliseconds(total));
    qCInfo(Log::app).noquote() << line;
    return line;
}

} // namespace tazel
