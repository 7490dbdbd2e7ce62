/*
 * Creates task contexts and tracks, per thread, which one is current. `resumeLater` posts a
 * coroutine together with its context, and the posted job installs that context through a `Scope`
 * around the resume, so `current()` finds it on whichever thread runs the job. A new context
 * copies from its parent once and keeps no link to it.
 */
#include "TazelKit/Support/Async/TaskContext.h"

#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/ThreadPool.h"

namespace tazel {

namespace {
thread_local TaskContext* currentContext = nullptr;
}

TaskContext::TaskContext(TaskPriority priority, std::shared_ptr<Executor> executor,
                         std::shared_ptr<const detail::TaskLocalNode> locals)
    : priority_(static_cast<int>(priority))
    , executor_(std::move(executor))
    , locals_(std::move(locals)) {
}

std::shared_ptr<TaskContext> TaskContext::makeChild(const TaskContext* parent) {
    return makeChild(parent, parent != nullptr ? parent->executor() : defaultExecutor());
}

std::shared_ptr<TaskContext> TaskContext::makeChild(const TaskContext* parent,
                                                    std::shared_ptr<Executor> executor) {
    std::shared_ptr<TaskContext> child(
        new TaskContext(parent != nullptr ? parent->priority() : TaskPriority::medium, std::move(executor),
                        parent != nullptr ? parent->locals() : nullptr));
    // Marking the parent later does not reach children that already exist.
    if (parent != nullptr && parent->runsToEnd()) {
        child->setRunsToEnd();
    }
    return child;
}

std::shared_ptr<TaskContext> TaskContext::makeDetached(TaskPriority priority) {
    return std::shared_ptr<TaskContext>(new TaskContext(priority, ThreadPool::shared(), nullptr));
}

TaskContext* TaskContext::current() {
    return currentContext;
}

std::shared_ptr<Executor> TaskContext::defaultExecutor() {
    if (MainExecutor::isMainThread()) {
        return MainExecutor::shared();
    }
    return ThreadPool::shared();
}

void TaskContext::raisePriority(TaskPriority priority) {
    int seen = priority_.load();
    // A failed exchange reloads `seen`, so a concurrent raise is never undone: asking for 17 when
    // 21 is stored changes nothing.
    while (seen < static_cast<int>(priority) &&
           !priority_.compare_exchange_weak(seen, static_cast<int>(priority))) {
    }
}

TaskContext::Scope::Scope(TaskContext* context) : previous_(currentContext) {
    currentContext = context;
}

// Restoring the previous pointer, not null, lets scopes nest on one thread.
TaskContext::Scope::~Scope() {
    currentContext = previous_;
}

void detail::resumeLater(std::shared_ptr<TaskContext> context, std::shared_ptr<Executor> executor,
                         std::coroutine_handle<> handle) {
    if (!executor) {
        executor = TaskContext::defaultExecutor();
    }
    // Read before the capture below empties `context`; a later raise does not affect this posted
    // job.
    const TaskPriority priority = context ? context->priority() : TaskPriority::medium;
    executor->post(
        [context = std::move(context), handle] {
            const TaskContext::Scope scope(context.get());
            handle.resume();
        },
        priority);
}

} // namespace tazel
