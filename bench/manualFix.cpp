// One plain manual fix of a field of 2,000 UTF-16 units with five misspelt words, from the trigger
// to "Fixed", over a connection that answers at once: capture, request through the scheduler (its
// cache switched off), the diff write of five hunks, the undo entry and the HUD. Reports the
// Accessibility calls of one fix. The figures include the hops to the scheduler's thread and back.
#include "App/FixCoordination/ActivityLock.h"
#include "App/FixCoordination/FixCoordinator.h"
#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Engine/Fix/FixProvider.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/SystemClock.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/PasteboardProvider.h"
#include "TazelKit/TextAccess/TextAccess.h"
#include "bench/BenchmarkMain.h"
#include "bench/MisspeltProse.h"
#include "bench/SimulatedEditor.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <memory>

namespace tazel {
namespace {

using bench::Texts;

// Answers at once: the misspelt text gets its correction.
class InstantProvider final : public FixProvider {
public:
    explicit InstantProvider(Texts texts) : texts_(std::move(texts)) {}
    QString name() const override { return QStringLiteral("Instant"); }
    Task<QString> fix(QString text, FixContext) override {
        co_return text == texts_.original ? texts_.corrected : text;
    }

private:
    Texts texts_;
};

LoginItemService noLoginItem() {
    LoginItemService service;
    service.status = [] { return LoginItemService::Status::notRegistered; };
    service.setEnabled = [](bool) {};
    service.canRegisterDefault = [] { return false; };
    return service;
}

struct Bench : bench::SimulatedEditor<SystemClock> {
    const Texts texts = bench::misspeltProse();
    SettingsStore settings{
        defaults,
        Keychain(QString::fromLatin1(Keychain::defaultService), std::make_shared<InMemoryKeychainBackend>()),
        noLoginItem()};
    AppPolicyStore policies{defaults};
    HUDController hud{OverlayEnvironment::system(clock)};
    std::shared_ptr<CGKeystrokeSender> keystrokes = std::make_shared<CGKeystrokeSender>(desktop.keyboard());
    WriteEngine writeEngine{defaults, clock};
    AXTextProvider ax{desktop.platform(), keystrokes, desktop.pasteboard(), writeEngine};
    PasteboardProvider pasteboard{desktop.platform(), keystrokes, clock, 0.3, 0.15};
    TextAccess textAccess{ax, pasteboard, policies};
    UndoStore undoStore{20, 600};
    ActivityLock activity;
    FixEngine engine{std::make_shared<InstantProvider>(texts), clock, 10, 30, false};
    FixCoordinator coordinator{
        FixCoordinator::Services{desktop.platform(), clock, settings, textAccess, writeEngine, hud, undoStore,
                                 activity, QStringLiteral("com.hethan.vossel")},
        engine,
        std::make_shared<FixRequestScheduler>(engine, 0, 1, 1, [this] { return clock.uptimeSeconds(); })};

    Bench() : SimulatedEditor(bench::misspeltProse().original) {}

    // Runs main-loop work until the fix has ended, letting the scheduler's thread answer.
    void runFix() {
        coordinator.runFix(FixCoordinator::Trigger::fixNow, std::nullopt);
        bench::runMainUntil([this] { return !coordinator.isRunning(); });
    }
};

void plainFixOfTwoThousandUnits(benchmark::State& state) {
    Bench bench;
    qsizetype calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.field->setText(bench.texts.original);
        bench.field->setSelection({0, 0});
        bench.desktop.accessibility().clearCalls();
        state.ResumeTiming();
        bench.runFix();
        calls = qsizetype(bench.desktop.accessibility().calls().size());
        if (bench.field->text() != bench.texts.corrected || bench.hud.model().state.value().text != "Fixed") {
            state.SkipWithError("the field was not fixed");
            break;
        }
    }
    state.counters["axCalls"] = double(calls);
}

BENCHMARK(plainFixOfTwoThousandUnits)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tazel

int main(int argc, char** argv) {
    return tazel::bench::runBenchmarks(argc, argv, tazel::bench::QtApplication::widgets);
}
