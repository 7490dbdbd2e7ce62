// The decision service's own work around a request: deriving the request key of a body at the
// 20480-byte cap, a repeated request answered from the scheduler's cache (hops between threads
// included), and decoding a reply at the 65536-byte cap.
#include "TazelKit/Support/Async/SystemClock.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Zub/ZubReply.h"
#include "TazelKit/Zub/ZubRequestScheduler.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <future>

namespace tazel {
namespace {

// The body is measured with an empty text, then padded with letters that take one byte each and
// need no escaping, so it comes out at exactly the size asked. The empty body has 74 bytes, so
// 20480 gives 20406 letters. The size must not be smaller than the empty body.
QByteArray bodyOfBytes(qsizetype bytes) {
    QJsonObject payload{{"version", 1}, {"requestID", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}, {"text", ""}};
    const qsizetype base = QJsonDocument(payload).toJson(QJsonDocument::Compact).size();
    // Replaces the empty text, as an object holds a key once.
    payload.insert("text", QString(bytes - base, QLatin1Char('a')));
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

void BM_KeyOfLargestBody(benchmark::State& state) {
    const QByteArray body = bodyOfBytes(20480);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZubRequestScheduler::key(
            QStringLiteral("https://zub.example/v2/instruction:explicit"), "token", body));
    }
}
BENCHMARK(BM_KeyOfLargestBody);

Task<QByteArray> reply() {
    co_return QByteArray("{\"version\":1,\"answers\":{}}");
}

// Both pointers are taken by value, so the coroutine keeps the scheduler and the promise alive
// while it is suspended.
Task<void> askOnce(std::shared_ptr<ZubRequestScheduler> scheduler,
                   std::shared_ptr<std::promise<QByteArray>> done) {
    // The key is the same on every call, which is what lets a later request be answered from the
    // cache without running reply() again.
    done->set_value(co_await scheduler->run(QStringLiteral("key"), true, [] { return reply(); }));
}

// Turns the asynchronous request into a blocking call: the task handle is dropped, and the answer
// comes back through the promise. The calling thread waits in get(), so the task has to run on
// another one.
QByteArray blockingAsk(const std::shared_ptr<ZubRequestScheduler>& scheduler) {
    const auto done = std::make_shared<std::promise<QByteArray>>();
    std::future<QByteArray> answer = done->get_future();
    (void)spawnDetached(TaskPriority::userInitiated, [scheduler, done] { return askOnce(scheduler, done); });
    return answer.get();
}

void BM_SchedulerCacheHit(benchmark::State& state) {
    SystemClock clock;
    const auto scheduler = ZubRequestScheduler::make(clock);
    // The first request runs reply() and fills the cache before timing starts, so the loop
    // measures repeats only.
    blockingAsk(scheduler); // stored
    for (auto _ : state) {
        benchmark::DoNotOptimize(blockingAsk(scheduler));
    }
}
BENCHMARK(BM_SchedulerCacheHit);

// Answers are added one at a time and the whole reply is encoded again after each, until it passes
// the cap. This slow preparation stays outside the timed loop.
void BM_DecodeLargestReply(benchmark::State& state) {
    QJsonObject answers;
    int index = 0;
    QByteArray body;
    while (true) {
        // Each answer needs a name of its own: a repeated one would replace the earlier entry, the
        // reply would stop growing and the loop would never end.
        answers.insert(
            QStringLiteral("answer_%1").arg(index++),
            QJsonObject{{"type", "choice"},
                        {"choice", "typo"},
                        {"confidence", 0.9},
                        {"probabilities", QJsonObject{{"typo", 0.9}, {"polish", 0.05}, {"rewrite", 0.05}}}});
        const QByteArray next =
            QJsonDocument(QJsonObject{{"version", 1}, {"answers", answers}}).toJson(QJsonDocument::Compact);
        // Leaves before the oversized reply is kept, so body holds the last one that fits, at most
        // 65536 bytes.
        if (next.size() > 65536) {
            break;
        }
        body = next;
    }
    // The size reached is reported because it usually falls short of the cap by less than one
    // answer.
    state.counters["bytes"] = static_cast<double>(body.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZubReply::Answers::decode(body));
    }
}
BENCHMARK(BM_DecodeLargestReply);

} // namespace
} // namespace tazel

BENCHMARK_MAIN();
