// The local spelling pass over a paragraph of 800 UTF-16 units with three typos, on the real
// dictionaries, with the language recognizer choosing between two of the user's languages.
#include "TazelKit/Engine/SpellCheckPass.h"
#include "TazelKit/Engine/CldLanguageRecognizer.h"
#include "TazelKit/Engine/NuspellChecker.h"

#include <benchmark/benchmark.h>

namespace {

QString paragraph() {
    const QString sentences = QStringLiteral(
        "We spent the whole afternoon walking along the river and talking about the plans for next summer. "
        "The weather was mild, the water was calm, and teh children kept running ahead to look at the boats. "
        "Later we stopped at a small cafe where the owner told us stories about the old bridge and the town. "
        "Everyone agreed that the trip had been worth it, even though we recieve very little sun this year. "
        "On the way back we bought bread, cheese and apples for dinner, and THe dog slept in the car. "
        "Tomorrow we will write down everything we remember, so that we can plan the next journey together "
        "and invite our friends who could not join us this time. The evening light made the fields glow and "
        "the birds settled in the tall trees while we walked slowly home along the quiet road by the river. "
        "Nobody wanted the day to end, and we promised to come back before the autumn rains begin.");
    return sentences.left(800);
}

void spellCheckPass(benchmark::State& state) {
    tazel::NuspellChecker checker({"/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/de_DE.aff"},
                                  QStringLiteral("en_US"));
    const tazel::CldLanguageRecognizer recognizer;
    const tazel::SpellCheckPass::Services services{checker, recognizer, {"en_US", "de_DE"}};
    const QString text = paragraph();
    std::size_t hunks = tazel::SpellCheckPass::corrections(text, services).size(); // loads the dictionary
    for (auto _ : state) {
        hunks = tazel::SpellCheckPass::corrections(text, services).size();
        benchmark::DoNotOptimize(hunks);
    }
    state.counters["hunks"] = static_cast<double>(hunks);
    state.counters["units"] = static_cast<double>(text.size());
}

} // namespace

BENCHMARK(spellCheckPass)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
