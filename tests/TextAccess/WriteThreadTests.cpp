#include "TazelKit/TextAccess/AXTextProvider.h"
#include "tests/Common/SimulatedTextDesk.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace tazel {
namespace {

using Desk = test::SimulatedTextDesk;

Task<void> rangeWrite(Desk& desk, TextCapture, std::function<bool()> shouldContinue) {
    WriteOptions options{.shouldContinue = std::move(shouldContinue)};
    co_await desk.provider.write({6, 5}, QStringLiteral("wrold"), QStringLiteral("world"), desk.element,
                                 desk.pid(), std::nullopt, std::move(options));
}

Task<void> diffApplication(Desk& desk, TextCapture, std::function<bool()> shouldContinue) {
    WriteOptions options{.shouldContinue = std::move(shouldContinue)};
    co_await desk.provider.applyDiff(QStringLiteral("Hello wrold"), QStringLiteral("Hello world"), 0,
                                     desk.element, desk.pid(), std::nullopt, std::move(options));
}

Task<void> capturedFieldReplacement(Desk& desk, TextCapture capture, std::function<bool()> shouldContinue) {
    co_await desk.provider.replace(std::move(capture), QStringLiteral("Hello world"),
                                   std::move(shouldContinue), std::nullopt);
}

// The write operations are called from other tasks too (the decision service writes from its own
// executor): whoever calls them, they read and write the field, and ask the caller's continuation
// test, on the main thread only.
TEST(WriteThread, WritesStartedOffTheMainThreadRunOnIt) {
    struct Row {
        const char* name;
        Task<void> (*write)(Desk&, TextCapture, std::function<bool()>);
    };
    const Row rows[] = {
        {"range write", rangeWrite},
        {"diff application", diffApplication},
        {"replacement of a captured field", capturedFieldReplacement},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Desk desk(QStringLiteral("Hello wrold"));
        desk.field->setSelection({11, 0});
        // Captured here, so that the test itself touches the simulated desktop only on this thread.
        const TextCapture capture = desk.provider.capture(desk.pid());
        QThread* const mainThread = QCoreApplication::instance()->thread();
        auto offMain = std::make_shared<std::atomic<int>>(0);
        std::function<bool()> shouldContinue = [offMain, mainThread] {
            if (QThread::currentThread() != mainThread) {
                ++*offMain;
            }
            return true;
        };
        const auto write = row.write;
        const TaskHandle<void> handle = spawnDetached(
            TaskPriority::userInitiated, [&desk, write, capture, shouldContinue]() -> Task<void> {
                co_await write(desk, capture, shouldContinue);
            });
        desk.drive(handle);
        EXPECT_EQ(offMain->load(), 0);
        EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
    }
}

} // namespace
} // namespace tazel
