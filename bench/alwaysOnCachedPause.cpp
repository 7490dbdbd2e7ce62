// A typing pause of always-on checking that the cache answers, in a field of 20,000 UTF-16 units
// found clean up to 19,000: the clean mark's check of the text before it, the choice of the
// stretch after it, its cache key and the lookup. Budget 1 ms. (The field's own reads are the
// editor's time and are left out.)
#include "App/AlwaysOn/AlwaysOnFieldState.h"
#include "App/AlwaysOn/CheckedTextCache.h"
#include "TazelKit/Engine/Text/TextSegmenter.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

QString letter(qsizetype units) {
    const QString sentence =
        QStringLiteral("We walked along the river and talked about the plans for summer. ");
    QString text;
    while (text.size() < units) {
        text += sentence;
    }
    return text.left(units);
}

QStringList keyParts(const tazel::TextSegment& segment) {
    return {segment.mayBeUnfinished ? QStringLiteral("u") : QStringLiteral("c"),
            segment.text,
            QString(),
            QStringLiteral("managed|model|false|true|true|true|false|true"),
            QStringLiteral("en_US"),
            QStringLiteral("message"),
            QStringLiteral("com.apple.TextEdit")};
}

void cachedPause(benchmark::State& state) {
    const QString text = letter(20000);
    const qsizetype caret = text.size();
    tazel::AlwaysOnFieldState field(nullptr);
    field.markClean(tazel::TextSegment{{0, 19000}, text.left(19000), false, false}, text);
    const auto expected = tazel::TextSegmenter::segment(
        text, caret, tazel::TextSegmenter::Mode::completeSentences, field.cleanUpTo, 800);
    tazel::CheckedTextCache cache;
    cache.remember(tazel::CheckedTextCache::key(keyParts(*expected)), tazel::FixOutcome::unchanged(), 0s);

    bool answered = false;
    for (auto _ : state) {
        const bool edited = field.restartIfEdited(text, caret).has_value();
        const auto segment = tazel::TextSegmenter::segment(
            text, caret, tazel::TextSegmenter::Mode::completeSentences, field.cleanUpTo, 800);
        answered = !edited && segment && cache.cached(tazel::CheckedTextCache::key(keyParts(*segment)), 1s);
        benchmark::DoNotOptimize(answered);
    }
    state.counters["answered"] = answered ? 1 : 0;
    state.counters["cleanUpTo"] = static_cast<double>(field.cleanUpTo);
}
BENCHMARK(cachedPause)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
