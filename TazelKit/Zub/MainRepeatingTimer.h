#pragma once

#include "TazelKit/Support/Async/Clock.h"

#include <functional>
#include <memory>

namespace tazel {

// Calls `tick` on the main thread every `interval` of uptime of `clock`, from one interval after
// creation until it is destroyed. A tick that is due while the main thread is busy runs once when
// the main loop gets to it; nothing runs after destruction.
class MainRepeatingTimer {
public:
    MainRepeatingTimer(Clock& clock, Duration interval, std::function<void()> tick);
    ~MainRepeatingTimer();
    MainRepeatingTimer(const MainRepeatingTimer&) = delete;
    MainRepeatingTimer& operator=(const MainRepeatingTimer&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tazel
