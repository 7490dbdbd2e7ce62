// Writing a correction of five words into a field of 2,000 UTF-16 units of a simulated editor
// without quirks: the replacement of a captured field (one trimmed range write) and the diff
// application (one write per word, as a manual fix writes). Each reports the Accessibility calls
// that one write makes. Time on the simulated desktop is virtual and moves only while the write
// waits; the figures are the program's own work on the main thread.
#include "Platform/Simulated/SimulatedDesktop.h"
#include "Platform/UserDefaults.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "bench/BenchmarkMain.h"
#include "bench/MisspeltProse.h"
#include "bench/SimulatedEditor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <stdexcept>

namespace tazel {
namespace {

using bench::Texts;

// The desktop, the editor and the provider, on a virtual clock.
struct Bench : bench::SimulatedEditor<VirtualClock> {
    const Texts texts = bench::misspeltProse();
    AXElement element = field->handle();
    WriteEngine engine{defaults, clock};
    AXTextProvider provider{desktop.platform(), std::make_shared<CGKeystrokeSender>(desktop.keyboard()),
                            desktop.pasteboard(), engine};

    Bench() : SimulatedEditor(bench::misspeltProse().original) {}

    static void pump() {
        MainExecutor& main = *MainExecutor::shared();
        do {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            main.runPending();
        } while (main.hasPending());
    }

    template <class T>
    T drive(const TaskHandle<T>& handle) {
        pump();
        for (int step = 0; !handle.isFinished(); ++step) {
            if (step > 100000) {
                throw std::runtime_error("the write did not finish");
            }
            clock.advance(std::chrono::milliseconds(1));
            pump();
        }
        return handle.result();
    }

    // The field holds one of the two texts; the write turns it into the other.
    std::pair<QString, QString> nextPair() const {
        return field->text() == texts.original ? std::pair{texts.original, texts.corrected}
                                               : std::pair{texts.corrected, texts.original};
    }
};

void replaceCapturedField(benchmark::State& state) {
    Bench bench;
    qsizetype calls = 0;
    for (auto _ : state) {
        const auto [from, to] = bench.nextPair();
        bench.field->setSelection({from.size(), 0});
        const TextCapture capture{from,          false,     TextRange{from.size(), 0},
                                  bench.element, bench.app, TextPath::ax};
        bench.desktop.accessibility().clearCalls();
        bench.drive(spawn([&bench, capture, to = to]() -> Task<void> {
            co_await bench.provider.replace(capture, to, {}, std::nullopt);
        }));
        calls = qsizetype(bench.desktop.accessibility().calls().size());
        if (bench.field->text() != to) {
            state.SkipWithError("the field was not written");
            break;
        }
    }
    state.counters["axCalls"] = double(calls);
}

void applyDiffHunkByHunk(benchmark::State& state) {
    Bench bench;
    qsizetype calls = 0;
    int hunks = 0;
    for (auto _ : state) {
        const auto [from, to] = bench.nextPair();
        bench.field->setSelection({0, 0});
        bench.desktop.accessibility().clearCalls();
        const AXTextProvider::DiffApplication outcome =
            bench.drive(spawn([&bench, from = from, to = to]() -> Task<AXTextProvider::DiffApplication> {
                WriteOptions options{.allowPasteFallback = true};
                co_return co_await bench.provider.applyDiff(
                    from, to, 0, bench.element, bench.app->processIdentifier(), 0, std::move(options));
            }));
        calls = qsizetype(bench.desktop.accessibility().calls().size());
        hunks = outcome.applied;
        if (!outcome.completed || bench.field->text() != to) {
            state.SkipWithError("the field was not written");
            break;
        }
    }
    state.counters["axCalls"] = double(calls);
    state.counters["hunks"] = hunks;
}

BENCHMARK(replaceCapturedField)->Unit(benchmark::kMicrosecond);
BENCHMARK(applyDiffHunkByHunk)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tazel

int main(int argc, char** argv) {
    return tazel::bench::runBenchmarks(argc, argv, tazel::bench::QtApplication::core);
}
