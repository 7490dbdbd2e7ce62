#pragma once

#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Error.h"

#include <chrono>
#include <functional>
#include <stdexcept>

namespace tazel::test {

// An error of a test's own, told apart from every error of the program.
struct TestError : Error {
    explicit TestError(QString text = QStringLiteral("test error")) : text(std::move(text)) {}
    QString errorDescription() const override { return text; }
    bool operator==(const TestError& other) const { return text == other.text; }
    QString text;
};

// Runs the main loop's queued work until none is left: the jobs of the main executor and Qt's
// posted events, including what they queue in turn. Deterministic for work confined to the main
// thread; work on other threads is not waited for.
void pumpMainLoop();

// Pumps the main loop until `done` holds, waiting for other threads between pumps. Gives up after
// `limit` of real time (a safety net for a broken test, never a timing assumption) and returns
// whether `done` held.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Waits, without pumping the main loop, until `done` holds (work on other threads); false after
// the safety limit.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Pumps until the task has finished, then gives its value or rethrows its error. Throws
// std::runtime_error when it does not finish within the safety limit.
template <typename T>
T runUntilFinished(const TaskHandle<T>& handle) {
    if (!pumpUntil([&] { return handle.isFinished(); })) {
        throw std::runtime_error("task did not finish");
    }
    return handle.result();
}

// Spawns `operation` on the main loop (from the test body) and runs it to its end.
template <typename Operation>
auto runOnMain(Operation&& operation) {
    return runUntilFinished(spawn(std::forward<Operation>(operation)));
}

} // namespace tazel::test
