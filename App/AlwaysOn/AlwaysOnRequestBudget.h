#pragma once

#include "TazelKit/Support/Async/Clock.h"

#include <deque>

namespace tazel {

// How many always-on checks may start: at most 20 a minute over all fields and 10 a minute in
// one field. A field that reaches its limit trips its breaker, which is logged once per run of
// refusals. Times are on the continuous clock, so setting the date back or sleeping cannot keep
// old checks inside the window. Main thread only.
class AlwaysOnRequestBudget {
public:
    static constexpr int globalLimit = 20;
    static constexpr int fieldLimit = 10;
    static constexpr Duration window = std::chrono::seconds(60);

    // The budget of one watched field.
    struct Field {
        std::deque<Duration> requestTimes;
        bool tripped = false;
    };

    // Whether a check may start now in `field` (none: no field is watched, refused); an allowed
    // check is counted. Times exactly a minute old still count.
    bool allowRequest(Field* field, Duration now);

private:
    std::deque<Duration> globalRequestTimes_;
};

} // namespace tazel
