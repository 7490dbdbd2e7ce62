// The answer checks over a plain fix's reply of about 2,000 UTF-16 units: prose with one word in
// twenty misspelled in the original and corrected in the answer, as one line and as paragraphs,
// wrapped in the request's text element as a connection may return it.
#include "TazelKit/Engine/Fix/ResultNormalizer.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <random>

namespace {

struct Pair {
    QString original;
    QString answer;
};

Pair makePair(qsizetype length, bool paragraphs) {
    static const QStringList words = {"the",     "quick",   "brown",  "fox",     "jumps",  "over",
                                      "lazy",    "dog",     "while",  "people",  "gather", "around",
                                      "table",   "talking", "about",  "weather", "before", "dinner",
                                      "arrives", "kitchen", "someone"};
    std::mt19937 random(7);
    QString original;
    QString answer;
    int sentenceWords = 0;
    while (original.size() < length) {
        const QString word = words[static_cast<int>(random() % words.size())];
        QString typed = word;
        if (random() % 20 == 0) {
            std::swap(typed[0], typed[1]);
        }
        const bool endSentence = ++sentenceWords > 8 && random() % 4 == 0;
        const QString separator = !endSentence                      ? QStringLiteral(" ")
                                  : paragraphs && random() % 4 == 0 ? QStringLiteral(".\n")
                                                                    : QStringLiteral(". ");
        sentenceWords = endSentence ? 0 : sentenceWords;
        original += typed + separator;
        answer += word + separator;
    }
    return {original.trimmed(), QStringLiteral("<text locale=\"en_US\" app=\"x\">\n") + answer.trimmed() +
                                    QStringLiteral("\n</text>")};
}

void normalizeReply(benchmark::State& state) {
    const Pair pair = makePair(2000, state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tazel::ResultNormalizer::normalize(pair.answer, pair.original, false));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pair.answer.size() * 2);
}

BENCHMARK(normalizeReply)->Arg(0)->Arg(1)->ArgName("paragraphs")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
