/*
 * Lets a test run asynchronous work to its end on the calling thread: `pumpMainLoop` alternates
 * Qt's events with the main executor's jobs, `pumpUntil` repeats it between short sleeps, and
 * `waitUntil` only sleeps and checks.
 */
#include "tests/Common/AsyncTesting.h"

#include <QCoreApplication>
#include <QThread>

namespace tazel::test {

void pumpMainLoop() {
    MainExecutor& main = *MainExecutor::shared();
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        main.runPending();
    } while (main.hasPending());
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pumpMainLoop();
        if (done()) {
            return true;
        }
        // Checked after `done`, so even a limit of zero pumps once and tests the condition once.
        if (std::chrono::steady_clock::now() >= giveUp) {
            return false;
        }
        QThread::usleep(200);
    }
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            return false;
        }
        QThread::usleep(200);
    }
    return true;
}

} // namespace tazel::test
