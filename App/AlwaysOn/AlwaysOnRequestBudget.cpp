/*
 * Counts checks in two sliding windows, one shared and one per field. Both limits are tested
 * before either count is raised, so a refused check uses up nothing.
 */
#include "App/AlwaysOn/AlwaysOnRequestBudget.h"

#include "TazelKit/Support/Log.h"

namespace tazel {

namespace {

// Times are appended in order, so the oldest is in front and the loop can stop at the first one
// still inside the window.
void forgetOlderThanWindow(std::deque<Duration>& times, Duration now) {
    while (!times.empty() && now - times.front() > AlwaysOnRequestBudget::window) {
        times.pop_front();
    }
}

} // namespace

bool AlwaysOnRequestBudget::allowRequest(Field* field, Duration now) {
    forgetOlderThanWindow(globalRequestTimes_, now);
    if (!field) {
        return false;
    }
    forgetOlderThanWindow(field->requestTimes, now);
    if (globalRequestTimes_.size() >= size_t(globalLimit)) {
        qCInfo(Log::focus, "Rate limit: %d checks/min reached; skipping", globalLimit);
        return false;
    }
    if (field->requestTimes.size() >= size_t(fieldLimit)) {
        if (!field->tripped) {
            qCInfo(Log::focus, "Field breaker tripped: %d checks/min in one field", fieldLimit);
            field->tripped = true;
        }
        return false;
    }
    globalRequestTimes_.push_back(now);
    field->requestTimes.push_back(now);
    // An allowed check rearms the breaker, so the next run of refusals is logged again.
    field->tripped = false;
    return true;
}

} // namespace tazel
