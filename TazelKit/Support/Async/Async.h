#pragma once

// The task layer: C++20 coroutines with cancellation, on the Qt main loop, actors and a thread
// pool. Include this header; everything below is in namespace tazel.
//
// WRITING A COROUTINE
//     Task<QString> load(Clock& clock, QString name) {      // starts at once, runs until it first waits
//         co_await sleepFor(clock, std::chrono::seconds(1)); // throws CancellationError when cancelled
//         const QString text = co_await readText(name);  // another Task: same task, same cancellation
//         co_return text.trimmed();
//     }
//   A `Task<T>` has one awaiter and is awaited by its caller. Errors are exceptions derived from
//   tazel::Error; they must be copyable. Never `co_await` inside a `catch` block (C++ forbids it):
//       std::exception_ptr failure;
//       try { co_await step(); } catch (...) { failure = std::current_exception(); }
//       if (failure) { co_await cleanUp(); std::rethrow_exception(failure); }
//
// COMPILER PITFALL (GCC 12): an aggregate or lambda temporary that owns something (captures by
//   value, a struct built with braces) created inside a `co_await` expression is destroyed twice.
//   Name it in a statement of its own first:
//       auto wait = [gate](CheckedContinuation<int> c) { gate->install(c); };   // not inline
//       co_await withCheckedContinuation<int>("gate", std::move(wait));
//   Lambdas capturing only by reference, and temporaries built by a constructor call or returned
//   by a function (`QString(...)`, `sleepFor(clock, 1s)`), are fine.
//   A `co_await` inside the condition of an `if` or `while` (`if (!co_await ready())`) can resume
//   the awaited task through an uninitialised frame pointer. Take the result into a named value in
//   a statement of its own and test that.
//
// STARTING TASKS
//   `spawn(fn)` starts `fn` (a callable returning Task<T>) as a task of its own that inherits the
//   priority, task-local values and executor of the current task (from plain code on the main
//   thread: the main loop); `spawnDetached(priority, fn)` inherits nothing and runs on the thread
//   pool. Both return a `TaskHandle<T>`: `co_await handle` (any number of awaiters), `cancel()`,
//   `isFinished()`, `raisePriority(p)`. Neither is cancelled with its creator. An object that
//   starts tasks keeps them in `ScopedTask` members, which cancel them when it is destroyed.
//   Lambda coroutines: pass the lambda to spawn (it keeps it alive); never call a temporary
//   capturing lambda coroutine directly, its captures would die at the first suspension.
//
// CANCELLATION is cooperative: `isCancelled()`, `checkCancellation()` (throws CancellationError),
//   and `CancellationHandler h([..] { ... })`, which runs at once when the task is already
//   cancelled and otherwise on the cancelling thread (std::stop_callback semantics).
//
// WEAK CAPTURES: a coroutine that belongs to an object must not outlive it unnoticed. Capture a
//   QPointer (QObjects) or std::weak_ptr and re-check it after every co_await:
//       QPointer<Panel> panel(this);
//       spawn([panel, &clock]() -> Task<void> { co_await sleepFor(clock, 2s); if (!panel) co_return;
//       panel->hide(); });
//
// BRIDGING A CALLBACK API
//     co_return co_await withCheckedContinuation<QByteArray>("fetch", [&](CheckedContinuation<QByteArray> c)
//     {
//         client.get(url, [c](QByteArray body) { c.resume(std::move(body)); },
//                          [c](NetworkError e) { c.resumeThrowing(e); });
//     });
//   Resume exactly once, from any thread; a second resume or a lost continuation is logged as a
//   fault labelled "fetch". The coroutine continues on its own executor. When a callback, a
//   timer and a cancellation handler race for one continuation, share a
//   std::make_shared<ResumeOnce<T>>(): `install(c)` in the body, `resume`/`resumeThrowing` from
//   each source; the first outcome wins.
//
// EXECUTORS AND ACTORS
//   `co_await resumeOnMain();` continues on the main thread (the main actor); `resumeOn(executor)`
//   on any executor; `yieldNow()` lets queued work run. An actor derives from `Actor` and starts
//   each coroutine method with `co_await isolated();` (a serial queue on the pool, or the main loop
//   if constructed with MainExecutor::shared()); calls are serialised but re-entrant at each
//   co_await, and the caller continues on its own executor afterwards.
//
// TASK-LOCAL VALUES: `static const TaskLocal<bool> flag(false);` then `flag.bind(true)` (RAII) or
//   `co_await flag.withValue(true, fn)`; `flag.get()` reads it. Spawned tasks inherit it,
//   detached ones do not.
//
// CLOCKS: read time through the `Clock&` you were handed: `uptime()` (stops in machine sleep),
//   `continuousTime()` (CLOCK_BOOTTIME), `wallNow()`. `sleepFor(clock, d, ClockKind)` sleeps on
//   either time line. Time-outs: `withTimeout(clock, seconds, fn)` (TazelKit/Support/Timeout.h).
//
// TESTS (tests/Common/AsyncTesting.h): hand a `VirtualClock` to what is tested;
//   `clock.advance(60s)` fires due sleeps at once; `test::pumpMainLoop()` runs all queued main-loop
//   work deterministically; `test::runUntilFinished(handle)` / `test::runOnMain(fn)` pump until a
//   task ends and give its value; `test::pumpUntil(pred)` waits for work on other threads.

#include "TazelKit/Support/Async/Actor.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/CheckedContinuation.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/ResumeOnce.h"
#include "TazelKit/Support/Async/SerialExecutor.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Async/TaskLocal.h"
#include "TazelKit/Support/Async/TaskShutdown.h"
#include "TazelKit/Support/Async/ThreadPool.h"
