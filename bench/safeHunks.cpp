// Safe hunks of a long field and its correction: prose of 2,000 and of 16,000 UTF-16 units with
// about one word in twenty changed, on one line (the worst case: no line splits the work) and as
// paragraphs of a few hundred units.
#include "TazelKit/Engine/TextDiff.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <random>

namespace {

struct Pair {
    QString original;
    QString result;
};

Pair makePair(qsizetype length, bool paragraphs) {
    static const QStringList words = {
        "the",    "quick",  "brown",    "fox",     "jumps",    "over",   "lazy",    "dog",   "while",
        "people", "gather", "around",   "table",   "talking",  "about",  "weather", "and",   "news",
        "before", "dinner", "arrives",  "from",    "kitchen",  "where",  "someone", "cooks", "pasta",
        "with",   "garlic", "tomatoes", "because", "everyone", "enjoys", "simple",  "food",  "today"};
    std::mt19937 random(42);
    QString original;
    QString result;
    int sentenceWords = 0;
    while (original.size() < length) {
        QString word = words[static_cast<int>(random() % words.size())];
        QString corrected = word;
        if (random() % 20 == 0) {
            std::swap(word[0], word[1]); // a slip the correction undoes
        }
        const bool endSentence = ++sentenceWords > 8 && random() % 4 == 0;
        const QString separator = !endSentence                      ? QStringLiteral(" ")
                                  : paragraphs && random() % 4 == 0 ? QStringLiteral(".\n")
                                                                    : QStringLiteral(". ");
        if (endSentence) {
            sentenceWords = 0;
        }
        original += word + separator;
        result += corrected + separator;
    }
    original.truncate(length);
    result.truncate(length);
    return {original, result};
}

void safeHunks(benchmark::State& state) {
    const Pair pair = makePair(state.range(0), state.range(1) != 0);
    std::size_t hunks = 0;
    for (auto _ : state) {
        const tazel::TextDiff::SafeHunks safe = tazel::TextDiff::safeHunks(pair.original, pair.result);
        hunks = safe.hunks.size();
        benchmark::DoNotOptimize(hunks);
    }
    state.counters["hunks"] = static_cast<double>(hunks);
}

} // namespace

BENCHMARK(safeHunks)
    ->ArgNames({"units", "paragraphs"})
    ->Args({2000, 0})
    ->Args({16000, 0})
    ->Args({2000, 1})
    ->Args({16000, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
