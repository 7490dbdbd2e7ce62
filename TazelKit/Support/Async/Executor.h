#pragma once

#include "TazelKit/Support/Async/TaskPriority.h"

#include <functional>

namespace tazel {

// Something that runs jobs: the main loop, a thread pool, an actor's serial queue. `post` may be
// called from any thread and never runs the job inline.
class Executor {
public:
    using Job = std::function<void()>;

    virtual ~Executor() = default;
    virtual void post(Job job, TaskPriority priority) = 0;

protected:
    Executor() = default;
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;
};

} // namespace tazel
