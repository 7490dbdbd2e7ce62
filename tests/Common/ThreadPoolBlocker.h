#pragma once

#include <cstddef>
#include <memory>

namespace tazel::test {

// Occupies every worker of the shared thread pool until released (or destroyed), so that detached
// work waits in the pool's queue: a test can then tell work that went off the main thread from
// work done in place, without timing.
class ThreadPoolBlocker {
public:
    ThreadPoolBlocker();
    ~ThreadPoolBlocker();
    ThreadPoolBlocker(const ThreadPoolBlocker&) = delete;
    ThreadPoolBlocker& operator=(const ThreadPoolBlocker&) = delete;

    void release();

private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
};

} // namespace tazel::test
