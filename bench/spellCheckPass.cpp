// The local spelling pass over a paragraph of 800 UTF-16 units with three typos, on the real
// dictionaries, with the language recognizer choosing between two of the user's languages: budget
// 20 ms. The same paragraph with ten misspellings that only the slower similar-word search knows,
// on a checker that has never seen them: the pass searches once (tens of milliseconds); budget
// 100 ms. Then the pass over a list of common misspellings, each in the middle of a sentence: how
// many it fixes to the word meant, to another word (and how many of those split the word), or
// leaves alone, and how many sentences of correct words it changes.
#include "TazelKit/Engine/Spelling/SpellCheckPass.h"
#include "TazelKit/Engine/Spelling/CldLanguageRecognizer.h"
#include "TazelKit/Engine/Spelling/NuspellChecker.h"

#include "tests/Engine/MisspellingCorpus.h"

#include <benchmark/benchmark.h>

#include <memory>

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

// Misspellings whose quick guesses are empty: only the similar-word search finds the word meant.
QString paragraphOfHardSlips() {
    QString text = paragraph();
    const char* hard[][2] = {{"whole", "basicly"},     {"walking", "accidently"}, {"talking", "dissapear"},
                             {"children", "begginer"}, {"stories", "occurance"},  {"bought", "tommorow"},
                             {"remember", "probly"},   {"friends", "batallion"},  {"glow", "hipocrit"},
                             {"promised", "reccomend"}};
    for (const auto& [word, slip] : hard) {
        text.replace(QString::fromLatin1(word), QString::fromLatin1(slip));
    }
    return text.left(800);
}

void spellCheckPassHardSlips(benchmark::State& state) {
    const tazel::CldLanguageRecognizer recognizer;
    const QString text = paragraphOfHardSlips();
    std::size_t hunks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tazel::NuspellChecker checker({"/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/de_DE.aff"},
                                      QStringLiteral("en_US"));
        const tazel::SpellCheckPass::Services services{checker, recognizer, {"en_US", "de_DE"}};
        // Loads both copies of the dictionary, and learns nothing of the paragraph's words.
        (void)tazel::SpellCheckPass::corrections(QStringLiteral("we saw it in febuary"), services);
        state.ResumeTiming();
        hunks = tazel::SpellCheckPass::corrections(text, services).size();
        benchmark::DoNotOptimize(hunks);
    }
    state.counters["hunks"] = static_cast<double>(hunks);
    state.counters["units"] = static_cast<double>(text.size());
}

qsizetype wordBreaks(const QString& text) {
    return text.count(u' ') + text.count(u'-');
}

void misspellingsMidSentence(benchmark::State& state) {
    const std::vector<tazel::test::MisspellingSentence> sentences = tazel::test::misspellingSentences(
        QStringLiteral(TAZEL_SOURCE_DIR "/tests/Engine/data/misspellings.txt"));
    tazel::NuspellChecker checker({"/usr/share/hunspell/en_US.aff"}, QStringLiteral("en_US"));
    const tazel::CldLanguageRecognizer recognizer;
    const tazel::SpellCheckPass::Services services{checker, recognizer, {"en_US"}};
    int exact = 0;
    int otherWord = 0;
    int split = 0;
    int untouched = 0;
    int correctChanged = 0;
    for (auto _ : state) {
        exact = otherWord = split = untouched = correctChanged = 0;
        for (const tazel::test::MisspellingSentence& sentence : sentences) {
            const std::optional<QString> fixed =
                tazel::SpellCheckPass::corrected(sentence.typed, false, services);
            if (!fixed) {
                ++untouched;
            } else if (*fixed == sentence.meant) {
                ++exact;
            } else {
                ++otherWord;
                split += wordBreaks(*fixed) > wordBreaks(sentence.typed) ? 1 : 0;
            }
            correctChanged += tazel::SpellCheckPass::corrected(sentence.meant, false, services) ? 1 : 0;
        }
    }
    state.counters["sentences"] = static_cast<double>(sentences.size());
    state.counters["exact"] = exact;
    state.counters["otherWord"] = otherWord;
    state.counters["split"] = split;
    state.counters["untouched"] = untouched;
    state.counters["correctChanged"] = correctChanged;
}

} // namespace

BENCHMARK(spellCheckPass)->Unit(benchmark::kMillisecond);
BENCHMARK(spellCheckPassHardSlips)->Unit(benchmark::kMillisecond);
BENCHMARK(misspellingsMidSentence)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
