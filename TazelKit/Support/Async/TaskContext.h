#pragma once

#include "TazelKit/Support/Async/Executor.h"
#include "TazelKit/Support/Async/TaskPriority.h"

#include <atomic>
#include <coroutine>
#include <memory>
#include <stop_token>

namespace tazel {

namespace detail {
// One bound task-local value; a task's bindings form an immutable list, newest first.
struct TaskLocalNode {
    const void* key;
    std::shared_ptr<const void> value;
    std::shared_ptr<const TaskLocalNode> next;
};
} // namespace detail

// What one task shares between every coroutine it runs: its cancellation, priority, task-local
// values and the executor it currently runs on. A coroutine awaited by a task runs in that task's
// context; `spawn` and `spawnDetached` create new ones.
class TaskContext : public std::enable_shared_from_this<TaskContext> {
public:
    // A context for a task started from `parent` (or from plain code when null): inherits the
    // priority, task-local values, executor and the runs-to-end mark, not the cancellation.
    static std::shared_ptr<TaskContext> makeChild(const TaskContext* parent);
    // The same, running on `executor` instead of the parent's.
    static std::shared_ptr<TaskContext> makeChild(const TaskContext* parent,
                                                  std::shared_ptr<Executor> executor);
    // A context that inherits nothing and runs on the shared thread pool.
    static std::shared_ptr<TaskContext> makeDetached(TaskPriority priority);

    // The context of the task running on this thread, or null outside any task.
    static TaskContext* current();

    // The executor that plain code on this thread starts tasks on: the main loop on the main
    // thread, the shared thread pool elsewhere.
    static std::shared_ptr<Executor> defaultExecutor();

    // Whether the task runs to its end whatever cancels it (`runToEnd`): the end of the program
    // lets it finish before it cancels it. Tasks it spawns (not detached ones) inherit it.
    bool runsToEnd() const { return runsToEnd_.load(); }
    void setRunsToEnd() { runsToEnd_ = true; }

    void cancel() { stop_.request_stop(); }
    bool isCancelled() const { return stop_.stop_requested(); }
    std::stop_token stopToken() const { return stop_.get_token(); }

    TaskPriority priority() const { return static_cast<TaskPriority>(priority_.load()); }
    // Raises the priority; never lowers it.
    void raisePriority(TaskPriority priority);

    // The executor the task runs on now. Read and changed only by the task itself.
    const std::shared_ptr<Executor>& executor() const { return executor_; }
    void setExecutor(std::shared_ptr<Executor> executor) { executor_ = std::move(executor); }

    const std::shared_ptr<const detail::TaskLocalNode>& locals() const { return locals_; }
    void setLocals(std::shared_ptr<const detail::TaskLocalNode> locals) { locals_ = std::move(locals); }

    // Makes a context current on this thread for the lifetime of the scope.
    class Scope {
    public:
        explicit Scope(TaskContext* context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TaskContext* previous_;
    };

private:
    TaskContext(TaskPriority priority, std::shared_ptr<Executor> executor,
                std::shared_ptr<const detail::TaskLocalNode> locals);

    std::stop_source stop_;
    std::atomic<bool> runsToEnd_{false};
    std::atomic<int> priority_;
    std::shared_ptr<Executor> executor_;
    std::shared_ptr<const detail::TaskLocalNode> locals_;
};

namespace detail {
// Resumes `handle` later on `executor`, with `context` current while it runs. Falls back to the
// default executor of the calling thread when `executor` is null.
void resumeLater(std::shared_ptr<TaskContext> context, std::shared_ptr<Executor> executor,
                 std::coroutine_handle<> handle);
} // namespace detail

} // namespace tazel
