// What the request scheduler adds to a request: a repeated request answered from the cache, a
// request that joins a run already in flight (eight identical callers on one run), and for
// comparison the engine called directly. The connection answers at once, so the times are the
// scheduler's and the task layer's own work (hops between threads included).
#include "TazelKit/Engine/Fix/FixRequestScheduler.h"
#include "TazelKit/Support/Async/CheckedContinuation.h"
#include "TazelKit/Support/Async/SystemClock.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "bench/BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <future>
#include <mutex>
#include <optional>
#include <vector>

namespace tazel {
namespace {

// Answers at once, or, when gated, once the gate opens.
class BenchProvider : public FixProvider {
public:
    QString name() const override { return QStringLiteral("Bench"); }

    Task<QString> fix(QString text, FixContext) override {
        if (gated) {
            co_await withCheckedContinuation<void>("BenchProvider", [this](CheckedContinuation<void> c) {
                const std::lock_guard lock(mutex);
                waiting.push_back(std::move(c));
            });
        }
        co_return text;
    }

    void open() {
        std::vector<CheckedContinuation<void>> released;
        {
            const std::lock_guard lock(mutex);
            released.swap(waiting);
        }
        for (const auto& continuation : released) {
            continuation.resume();
        }
    }

    std::size_t held() {
        const std::lock_guard lock(mutex);
        return waiting.size();
    }

    bool gated = false;
    std::mutex mutex;
    std::vector<CheckedContinuation<void>> waiting;
};

FixContext context() {
    return FixContext{.appBundleID = QStringLiteral("com.example.chat"),
                      .localeIdentifier = QStringLiteral("en_US")};
}

// Runs an operation as a detached task and blocks this thread until it ends.
template <typename Operation>
auto blockingRun(Operation operation) {
    using T = detail::SpawnResult<Operation>;
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    (void)spawnDetached(TaskPriority::userInitiated,
                        [operation, promise]() -> Task<void> { promise->set_value(co_await operation()); });
    return future.get();
}

const QString text = QStringLiteral("The cat sat on the mat.");

void cacheHit(benchmark::State& state) {
    SystemClock clock;
    const auto provider = std::make_shared<BenchProvider>();
    FixRequestScheduler scheduler(FixEngine(provider, clock, 10, 30, false), 60, 64, 256000,
                                  [&clock] { return clock.uptimeSeconds(); });
    const auto request = [&]() -> Task<FixOutcome> {
        co_return co_await scheduler.fix(text, context(), std::nullopt, QStringLiteral("bench"),
                                         FixRequestScheduler::Priority::foreground);
    };
    blockingRun(request); // stored
    for (auto _ : state) {
        benchmark::DoNotOptimize(blockingRun(request));
    }
}

void engineDirect(benchmark::State& state) {
    SystemClock clock;
    const FixEngine engine(std::make_shared<BenchProvider>(), clock, 10, 30, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(blockingRun(
            [&]() -> Task<FixOutcome> { co_return co_await engine.fix(text, context(), std::nullopt); }));
    }
}

void joinedRequests(benchmark::State& state) {
    constexpr int callers = 8;
    const auto provider = std::make_shared<BenchProvider>();
    provider->gated = true;
    SystemClock clock;
    FixRequestScheduler scheduler(FixEngine(provider, clock, 10, 30, false), 0, 64, 256000, // no cache
                                  [&clock] { return clock.uptimeSeconds(); });
    for (auto _ : state) {
        std::vector<std::future<FixOutcome>> results;
        for (int index = 0; index < callers; ++index) {
            auto promise = std::make_shared<std::promise<FixOutcome>>();
            results.push_back(promise->get_future());
            (void)spawnDetached(TaskPriority::userInitiated, [&scheduler, promise]() -> Task<void> {
                promise->set_value(co_await scheduler.fix(text, context(), std::nullopt,
                                                          QStringLiteral("bench"),
                                                          FixRequestScheduler::Priority::foreground));
            });
        }
        while (provider->held() == 0 || blockingRun([&]() -> Task<qsizetype> {
                                            co_return co_await scheduler.waitingCount();
                                        }) < callers) {
        }
        provider->open();
        for (auto& result : results) {
            benchmark::DoNotOptimize(result.get());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * callers);
}

BENCHMARK(engineDirect)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(cacheHit)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(joinedRequests)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace tazel

int main(int argc, char** argv) {
    // The engine logs every answer at info level; its warnings stay.
    return tazel::bench::runBenchmarks(argc, argv, tazel::bench::QtApplication::none,
                                       "com.hethan.vossel.*.info=false");
}
