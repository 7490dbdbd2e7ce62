// One capture of the focused field as an instruction target, and one validation of the captured
// field (which runs every 0.15 s while the instruction panel is open), over a field of 24,000
// UTF-16 units, the longest an instruction takes, in a simulated editor without quirks. Each
// reports the Accessibility calls that one operation makes.
#include "Platform/Simulated/SimulatedDesktop.h"
#include "Platform/UserDefaults.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/Zub/AXInstructionTarget.h"
#include "bench/BenchmarkMain.h"
#include "bench/SimulatedEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace tazel {
namespace {

// 24,000 units of prose in lines, as a long message or document would hold.
QString longestField() {
    const QString line =
        QStringLiteral("The quarterly figures are in, and the second half looks better than we hoped.\n");
    QString text;
    while (text.size() < FieldEligibility().maximumInstructionUTF16) {
        text += line;
    }
    text.truncate(FieldEligibility().maximumInstructionUTF16);
    return text;
}

struct Bench : bench::SimulatedEditor<VirtualClock> {
    AppPolicyStore policies{defaults};
    WriteEngine writeEngine{defaults, clock};

    Bench() : SimulatedEditor(longestField()) {
        field->setSelection({field->text().size() / 2, 0});
        desktop.deliverNotifications();
    }

    std::unique_ptr<AXInstructionTarget> capture() {
        return AXInstructionTarget::capture({desktop.platform(), policies, defaults, writeEngine, clock},
                                            FieldEligibility::Intent::instruction, EditLevel::rewrite);
    }
};

void captureLongestField(benchmark::State& state) {
    Bench bench;
    qsizetype calls = 0;
    for (auto _ : state) {
        bench.desktop.accessibility().clearCalls();
        std::unique_ptr<AXInstructionTarget> target = bench.capture();
        calls = qsizetype(bench.desktop.accessibility().calls().size());
        benchmark::DoNotOptimize(target);
    }
    state.counters["axCalls"] = double(calls);
}

void validateLongestField(benchmark::State& state) {
    Bench bench;
    const std::unique_ptr<AXInstructionTarget> target = bench.capture();
    qsizetype calls = 0;
    for (auto _ : state) {
        bench.desktop.accessibility().clearCalls();
        const bool valid = target->validate();
        calls = qsizetype(bench.desktop.accessibility().calls().size());
        if (!valid) {
            state.SkipWithError("the captured field no longer validates");
            break;
        }
    }
    state.counters["axCalls"] = double(calls);
}

BENCHMARK(captureLongestField)->Unit(benchmark::kMicrosecond);
BENCHMARK(validateLongestField)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tazel

int main(int argc, char** argv) {
    return tazel::bench::runBenchmarks(argc, argv, tazel::bench::QtApplication::core);
}
