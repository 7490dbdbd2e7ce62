/*
 * Checks how far a bound task-local value reaches: into awaited coroutines, spawned tasks and
 * detached tasks, and past the end of its scope. The tests share two file-wide locals with the
 * defaults false and "none", so a binding that outlived its scope would show in the checks made
 * after runOnMain. The coroutines that read under a binding yield first, so the value has to
 * survive a suspension.
 */
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Async/TaskLocal.h"
#include "tests/Common/AsyncTesting.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

using namespace tazel;

namespace {

const TaskLocal<bool> flag(false);
const TaskLocal<QString> name(QStringLiteral("none"));

Task<bool> readFlagLater() {
    co_await yieldNow();
    co_return flag.get();
}

TEST(TaskLocal, SpawnedTasksInheritBindingsAndDetachedOnesDoNot) {
    struct Seen {
        bool awaited;
        bool spawned;
        bool detached;
        bool afterBinding;
    };
    const Seen seen = test::runOnMain([]() -> Task<Seen> {
        Seen result{};
        {
            const auto binding = flag.bind(true);
            result.awaited = co_await readFlagLater();
            const auto child = spawn([] { return readFlagLater(); });
            // Detached work does not take over the caller's values: it reads the default false
            // although the binding is still alive while it is awaited.
            const auto detached = spawnDetached(TaskPriority::medium, [] { return readFlagLater(); });
            result.spawned = co_await child;
            result.detached = co_await detached;
        }
        result.afterBinding = flag.get();
        co_return result;
    });
    EXPECT_TRUE(seen.awaited);
    EXPECT_TRUE(seen.spawned);
    EXPECT_FALSE(seen.detached);
    EXPECT_FALSE(seen.afterBinding);
    EXPECT_FALSE(flag.get());
}

TEST(TaskLocal, BindingsNestAndKeepOtherLocalsApart) {
    const auto values = test::runOnMain([]() -> Task<std::vector<QString>> {
        std::vector<QString> seen;
        const auto outer = name.bind(QStringLiteral("outer"));
        const auto other = flag.bind(true);
        seen.push_back(co_await name.withValue(QStringLiteral("inner"), []() -> Task<QString> {
            co_await yieldNow();
            co_return name.get();
        }));
        // The inner binding ended with the awaited call, so "outer" is back.
        seen.push_back(name.get());
        seen.push_back(flag.get() ? QStringLiteral("flag") : QStringLiteral("no flag"));
        co_return seen;
    });
    EXPECT_EQ(values, (std::vector<QString>{QStringLiteral("inner"), QStringLiteral("outer"),
                                            QStringLiteral("flag")}));
    EXPECT_EQ(name.get(), QStringLiteral("none"));
}

} // namespace
