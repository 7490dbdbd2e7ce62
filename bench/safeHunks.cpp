// Safe hunks of a long field and its correction: prose of 2,000 and of 16,000 UTF-16 units with
// about one word in twenty changed, on one line (the worst case: no line splits the work) and as
// paragraphs of a few hundred units. Then the texts that make pattern matching work hardest, 16,000
// units each, with one slip before them: a run of letters, a dotted run "a.a.a...", hex digits and
// base64; their budget is 20 ms each, for the safe hunks and for the code-protected spans alike.
#include "TazelKit/Engine/Text/CodeProtection.h"
#include "TazelKit/Engine/Text/TextDiff.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <random>
#include <string>
#include <utility>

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

enum class WorstCase { letters, dottedRun, hex, base64 };

QString worstCaseRun(WorstCase kind, qsizetype length) {
    static const QString base64Alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    std::mt19937 random(7);
    QString run;
    run.reserve(length);
    while (run.size() < length) {
        switch (kind) {
        case WorstCase::letters:
            run += QChar(u'a' + static_cast<char16_t>(random() % 26));
            break;
        case WorstCase::dottedRun:
            run += run.size() % 2 == 0 ? u'a' : u'.';
            break;
        case WorstCase::hex:
            run += QStringLiteral("0123456789abcdef")[static_cast<int>(random() % 16)];
            break;
        case WorstCase::base64:
            run += base64Alphabet[static_cast<int>(random() % 64)];
            break;
        }
    }
    return run;
}

// The run after a line of prose with one slip, so that there is a hunk to judge.
Pair worstCasePair(WorstCase kind, qsizetype length) {
    const QString run = worstCaseRun(kind, length);
    return {QStringLiteral("Teh key: ") + run, QStringLiteral("The key: ") + run};
}

void safeHunksWorstCase(benchmark::State& state, WorstCase kind) {
    const Pair pair = worstCasePair(kind, state.range(0));
    std::size_t hunks = 0;
    for (auto _ : state) {
        hunks = tazel::TextDiff::safeHunks(pair.original, pair.result).hunks.size();
        benchmark::DoNotOptimize(hunks);
    }
    state.counters["hunks"] = static_cast<double>(hunks);
}

void codeProtectionWorstCase(benchmark::State& state, WorstCase kind) {
    const Pair pair = worstCasePair(kind, state.range(0));
    std::size_t ranges = 0;
    for (auto _ : state) {
        ranges = tazel::CodeProtection::protectedRanges(pair.original).size();
        benchmark::DoNotOptimize(ranges);
    }
    state.counters["ranges"] = static_cast<double>(ranges);
}

const bool worstCasesRegistered = [] {
    const std::pair<const char*, WorstCase> kinds[] = {{"letters", WorstCase::letters},
                                                       {"dottedRun", WorstCase::dottedRun},
                                                       {"hex", WorstCase::hex},
                                                       {"base64", WorstCase::base64}};
    for (const auto& [name, kind] : kinds) {
        benchmark::RegisterBenchmark((std::string("safeHunksWorstCase/") + name).c_str(), safeHunksWorstCase,
                                     kind)
            ->ArgName("units")
            ->Arg(16000)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("codeProtectionWorstCase/") + name).c_str(),
                                     codeProtectionWorstCase, kind)
            ->ArgName("units")
            ->Arg(16000)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

BENCHMARK(safeHunks)
    ->ArgNames({"units", "paragraphs"})
    ->Args({2000, 0})
    ->Args({16000, 0})
    ->Args({2000, 1})
    ->Args({16000, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
