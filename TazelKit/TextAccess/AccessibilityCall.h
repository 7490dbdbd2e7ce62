#pragma once

#include "Platform/Accessibility.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/Async/ThreadPool.h"

#include <type_traits>

namespace tazel {

// Runs Accessibility calls, which wait on another application, away from the caller's thread where
// the backend answers on any thread: on the pool, so that the main thread keeps taking events
// while an application is slow or stopped. The caller continues on its own executor afterwards.
// The simulated desktop answers on the caller's thread.
//
//     const bool reads = co_await accessibilityCall(platform.accessibility,
//                                                   [&] { return AXTextProvider::string(range, element); });
//
// `work` runs while the caller is suspended: it may use the caller's locals, but nothing that the
// main thread changes meanwhile.
template <class Work>
Task<std::invoke_result_t<Work&>> accessibilityCall(const Accessibility& accessibility, Work work) {
    if (accessibility.answersOnAnyThread()) {
        co_await resumeOn(ThreadPool::shared());
    }
    co_return work();
}

} // namespace tazel
