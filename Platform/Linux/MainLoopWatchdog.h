#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace tazel {

// Watches from a thread of its own whether the main loop still takes events, for what must not
// wait on a hung program (keys it takes from every other application). While armed it posts a
// small job to the main loop every quarter of `limit`; when one has waited `limit` or longer it
// calls `onStall` on its own thread, once for each stall. Made and armed on the main thread.
class MainLoopWatchdog {
public:
    MainLoopWatchdog(std::chrono::milliseconds limit, std::function<void()> onStall);
    // Ends and joins the thread; `onStall` is not called any more once it returns.
    ~MainLoopWatchdog();
    MainLoopWatchdog(const MainLoopWatchdog&) = delete;
    MainLoopWatchdog& operator=(const MainLoopWatchdog&) = delete;

    void setArmed(bool armed);

private:
    struct State;

    void watch(const std::stop_token& stop);

    const std::chrono::milliseconds limit_;
    const std::function<void()> onStall_;
    const std::shared_ptr<State> state_;
    // Where the pings are posted: an object of the main thread's, outliving the thread.
    const std::unique_ptr<QObject> mainThread_;
    std::jthread thread_;
};

} // namespace tazel
