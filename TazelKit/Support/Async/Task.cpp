/*
 * Picks the target executor for a hop; `ExecutorHop::await_suspend` then switches the task to it
 * and queues the resume.
 */
#include "TazelKit/Support/Async/Task.h"

#include "TazelKit/Support/Async/MainExecutor.h"

namespace tazel {

ExecutorHop resumeOnMain() {
    return ExecutorHop{MainExecutor::shared()};
}

ExecutorHop yieldNow() {
    const TaskContext* context = TaskContext::current();
    return ExecutorHop{context != nullptr ? context->executor() : TaskContext::defaultExecutor()};
}

} // namespace tazel
