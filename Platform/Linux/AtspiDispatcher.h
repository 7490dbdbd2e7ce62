#pragma once

#include "Platform/AXError.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tazel {

// The one thread that talks to libatspi. libatspi is synchronous and not made for several
// threads, so every call to it, and its event loop, runs here; other threads hand it jobs and
// wait at most the time-out for each. A job whose caller stopped waiting is skipped, and an
// application (a D-Bus peer) that let a call time out is answered "cannot complete" at once for
// a short while, so that a stopped application costs one time-out, not one per call.
// libatspi keeps process-wide state: at most one dispatcher exists at a time.
class AtspiDispatcher {
public:
    using Job = std::function<void()>;

    // Starts the thread and connects to the accessibility bus. `timeout` bounds every call.
    explicit AtspiDispatcher(std::chrono::milliseconds timeout);
    // Runs the jobs still queued (releases of references), then ends the thread.
    ~AtspiDispatcher();
    AtspiDispatcher(const AtspiDispatcher&) = delete;
    AtspiDispatcher& operator=(const AtspiDispatcher&) = delete;

    // Whether the accessibility bus was reached.
    bool connected() const { return connected_; }
    std::chrono::milliseconds timeout() const { return timeout_; }
    bool onThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Runs `job` on the thread (inline when already there) and answers its result, or
    // cannotComplete when it did not finish within the time-out. `peer` names the application the
    // job talks to (its bus name), empty when none.
    template <class T>
    AXResult<T> call(const std::string& peer, std::function<AXResult<T>()> job) {
        auto result = std::make_shared<std::optional<AXResult<T>>>();
        if (!run(peer, [result, job = std::move(job)] { *result = job(); })) {
            return AXResult<T>::failure(AXError::cannotComplete);
        }
        return std::move(**result);
    }

    // Runs `start` on the thread, which sends requests to an application and hands on its `done`
    // callback, to be called once on the thread when the application has answered; waits up to
    // `patience` for that answer, else answers cannotComplete (the requests stay sent). An answer
    // shows the application responsive again. Not from the thread itself, which must stay free to
    // receive the answer.
    AXError exchange(const std::string& peer, std::function<void(std::function<void(AXError)> done)> start,
                     std::chrono::milliseconds patience) {
        auto result = std::make_shared<AXError>(AXError::cannotComplete);
        auto begin = [result, start = std::move(start)](std::function<void()> settled) {
            start([result, settled = std::move(settled)](AXError answer) {
                *result = answer;
                settled();
            });
        };
        return awaitExchange(peer, std::move(begin), patience) ? *result : AXError::cannotComplete;
    }

    // Queues a job without waiting for it.
    void post(Job job);

    // How long an application that timed out is answered at once.
    static constexpr std::chrono::seconds unresponsiveSpell{3};

private:
    struct Pending;

    bool run(const std::string& peer, Job job);
    bool awaitExchange(const std::string& peer, std::function<void(std::function<void()> settled)> begin,
                       std::chrono::milliseconds patience);
    // Whether calls to the application are answered at once with cannotComplete; forgets a spell
    // that has run out.
    bool inUnresponsiveSpell(const std::string& peer);
    void markUnresponsive(const std::string& peer);
    void enqueue(Job job);
    void drain();
    void loop(std::promise<bool>& started);
    static int drainSource(void* self);

    const std::chrono::milliseconds timeout_;
    bool connected_ = false;

    std::mutex mutex_;
    std::deque<Job> jobs_;
    bool drainScheduled_ = false;
    bool stopping_ = false;
    std::map<std::string, std::chrono::steady_clock::time_point> unresponsiveUntil_;
    std::vector<std::weak_ptr<Pending>> exchanges_; // whose answers are awaited

    void* context_ = nullptr;  // GMainContext*
    void* mainLoop_ = nullptr; // GMainLoop*
    std::thread thread_;
};

} // namespace tazel
