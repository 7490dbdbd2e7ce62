// The automatic-edit coordinator's own work for one typing pause, from the pass to the written
// edit, over a decision service that answers at once: capture of a 400-unit chat message with
// one misspelt word, the decision and the local spelling pass (nuspell, en_US), the minimal write
// that keeps the caret, the undo entry and the HUD. Reports the Accessibility calls of one pass.
// The figures include the hops to the thread pool and back that the time-out takes.
#include "App/FixCoordination/ActivityLock.h"
#include "App/InstructionPanel/ZubAutomaticCoordinator.h"
#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Engine/Spelling/CldLanguageRecognizer.h"
#include "TazelKit/Engine/Spelling/NuspellChecker.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/WriteEngine.h"
#include "TazelKit/Zub/AppEditCeilings.h"
#include "TazelKit/Zub/DecisionProvider.h"
#include "bench/BenchmarkMain.h"
#include "bench/SimulatedEditor.h"
#include "tests/Zub/ZubAnswerSamples.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace tazel {
namespace {

// A casual chat message, complete, needing a typo-sized edit: answered at once.
class InstantDecisions final : public DecisionProvider {
public:
    Task<Answers> classify(QString, ContextSignals, std::optional<ContextKind>) override {
        Answers answers = test::confidentAnswers();
        answers.insert_or_assign(QStringLiteral("context"),
                                 test::contextAnswer(QStringLiteral("casual_chat"), 0.9));
        answers.insert_or_assign(QStringLiteral("edit_size"), test::sizeAnswer(QStringLiteral("typo"), 0.9));
        co_return answers;
    }
    Task<Answers> suggestions(QString, ContextSignals, std::optional<ContextKind>) override {
        co_return Answers{};
    }
    Task<std::optional<QString>> generate(QString, ContextSignals, ContextKind, EditLevel) override {
        co_return std::nullopt;
    }
};

LoginItemService noLoginItem() {
    LoginItemService service;
    service.status = [] { return LoginItemService::Status::notRegistered; };
    service.setEnabled = [](bool) {};
    service.canRegisterDefault = [] { return false; };
    return service;
}

QString message(const QString& word) {
    QString text;
    while (text.size() < 380) {
        text +=
            QStringLiteral("we could meet at the station after work and walk over to the market together ");
    }
    return QStringLiteral("Hey, I think ") + word + QStringLiteral(" plan is good: ") + text.trimmed() +
           QStringLiteral(" okay");
}

// A chat field on a virtual clock, moved between passes only.
struct Bench : bench::SimulatedEditor<VirtualClock> {
    const QString original = message(QStringLiteral("the"));
    const QString misspelt = message(QStringLiteral("teh"));
    WriteEngine writeEngine{defaults, clock};
    SettingsStore settings{
        defaults,
        Keychain(QString::fromLatin1(Keychain::defaultService), std::make_shared<InMemoryKeychainBackend>()),
        noLoginItem()};
    AppPolicyStore policies{defaults};
    HUDController hud{OverlayEnvironment::system(clock)};
    UndoStore undoStore{20, 600};
    ActivityLock activity;
    AppEditCeilings ceilings{defaults, clock};
    NuspellChecker checker{{"/usr/share/hunspell/en_US.aff"}, QStringLiteral("en_US")};
    CldLanguageRecognizer recognizer;
    std::shared_ptr<AutomaticEditEngine> engine = std::make_shared<AutomaticEditEngine>(
        std::make_shared<InstantDecisions>(), ceilings, clock,
        SpellCheckPass::Services{checker, recognizer, {QStringLiteral("en_US")}});
    std::unique_ptr<ZubAutomaticCoordinator> coordinator;

    Bench()
        : SimulatedEditor(message(QStringLiteral("teh")), QStringLiteral("com.example.chat"),
                          QStringLiteral("Chat")) {
        defaults.registerDefaults(
            {{ZubAutomaticCoordinator::automaticKey, PlistValue(true)},
             {ZubAutomaticCoordinator::liveKey, PlistValue(true)},
             {ZubAutomaticCoordinator::liveCeilingKey, PlistValue(QStringLiteral("typo"))}});
        coordinator = std::make_unique<ZubAutomaticCoordinator>(
            ZubAutomaticCoordinator::Services{desktop.platform(), clock, settings, policies, undoStore,
                                              activity, defaults, writeEngine},
            engine);
        coordinator->hud = &hud;
        // The settings announce a change when the launch's look-up of the key answers.
        bench::runMainUntil([this] { return settings.apiKeyLookup().isFinished(); });
        bench::runMainUntil([] { return !MainExecutor::shared()->hasPending(); });
        // The passes are started here, not by the watcher's pauses.
        coordinator->watcher().stop();
    }

    void runPass() {
        coordinator->idle();
        bench::runMainUntil([this] { return !coordinator->hasTask(); });
    }
};

void automaticTypoEdit(benchmark::State& state) {
    Bench bench;
    qsizetype calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Past the ten seconds in which the last edit is watched for an undo: putting the misspelt
        // text back is no revert.
        bench.clock.advance(std::chrono::seconds(11));
        bench.field->setText(bench.misspelt);
        bench.field->setSelection({bench.misspelt.size(), 0});
        bench.desktop.deliverNotifications();
        // A new pass for the same text would be skipped as already decided.
        bench.coordinator->watcher().onFocusChanged(nullptr, nullptr);
        bench::runMainUntil([] { return !MainExecutor::shared()->hasPending(); });
        bench.desktop.accessibility().clearCalls();
        state.ResumeTiming();
        bench.runPass();
        calls = qsizetype(bench.desktop.accessibility().calls().size());
        if (bench.field->text() != bench.original) {
            state.SkipWithError("the edit was not written");
            break;
        }
    }
    state.counters["axCalls"] = double(calls);
}

BENCHMARK(automaticTypoEdit)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tazel

int main(int argc, char** argv) {
    return tazel::bench::runBenchmarks(argc, argv, tazel::bench::QtApplication::widgets);
}
