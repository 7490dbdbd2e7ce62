#pragma once

#include "TazelKit/Support/Async/TaskContext.h"

#include <chrono>
#include <memory>

namespace tazel {

// An orderly end for the work of the task layer, for the end of the program and of a test whose
// clock, executors or objects are about to go.
//
// `drainTasks` cancels every task started with `spawn`, `spawnOn` or `spawnDetached` that is still
// alive, then runs what the cancellation sets going to its end: the main loop's queued jobs (when
// called on the main thread) and the shared thread pool, until both are idle. A task that waits for
// something its cancellation does not end (an unanswered continuation) stays suspended, running
// nothing. A pool that does not fall idle within a few seconds (a job blocked for good) is logged
// and left.
void drainTasks();

// At the end of the program, before `drainTasks`: cancels every task but those started with
// `runToEnd` (a write into another application's field, with its read-back) and the tasks they
// start, and runs the main loop until those have ended, at most `limit`, so that a quit never leaves
// a write half done. Main thread only. Answers whether they all ended; the drain that follows
// cancels any still running.
bool finishTasksRunningToEnd(std::chrono::milliseconds limit);

// At the end of the program, before the application object goes: drains, then closes the main
// loop, so that a late post from another thread is dropped instead of reaching a loop (and its
// logging) that no longer exists.
void shutdownTasks();

// The end of the program when its main loop cannot run any more (the display went away): cancels
// every task, lets the shared thread pool finish what it runs, at most `limit`, and ends its
// workers; the main loop is closed and never run. Answers whether the pool's workers were joined.
bool stopTasksWithoutMainLoop(std::chrono::milliseconds limit);

namespace detail {
class SpawnStateBase;
// Remembers a spawned task for `drainTasks` and `finishTasksRunningToEnd`.
void registerTask(const std::shared_ptr<SpawnStateBase>& task);
} // namespace detail

} // namespace tazel
