// The field rules for automatic edits run after every typing pause, over texts of up to 800 units.
#include "TazelKit/Zub/FieldEligibility.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

using namespace tazel;

// `sample` repeated to exactly 800 UTF-16 units.
QString eightHundredUnits(const QString& sample) {
    QString text;
    // Whole copies overshoot or just reach 800 units and the excess is cut, perhaps inside a word.
    // An empty sample would never end the loop.
    while (text.size() < 800) {
        text += sample;
    }
    text.truncate(800);
    return text;
}

void readAutomatic(benchmark::State& state, const QString& text) {
    const FieldEligibility rules;
    const FieldMetadata metadata(QStringLiteral("com.apple.mail"), QStringLiteral("AXTextArea"),
                                 std::nullopt);
    for (auto _ : state) {
        // The lambda stands in for reading the field. Copying a QString shares its data, so no
        // characters are copied inside the timed loop.
        FieldEligibility::ReadResult result = rules.read(metadata, FieldEligibility::Intent::automatic,
                                                         [&] { return std::optional<QString>(text); });
        benchmark::DoNotOptimize(result);
    }
}

void BM_ReadProse(benchmark::State& state) {
    readAutomatic(state,
                  eightHundredUnits(QStringLiteral(
                      "Thanks for sending the draft over, I read it twice and I think the second section "
                      "could be a little shorter. ")));
}
BENCHMARK(BM_ReadProse);

void BM_ReadDenseAddressesAndPaths(benchmark::State& state) {
    readAutomatic(state,
                  eightHundredUnits(QStringLiteral(
                      "see https://example.com/a/b?c=d and mail first.last+tag@mail.example.org or "
                      "open ~/projects/notes.txt /usr/local/share/x C:\\Users\\me\\file www.example.net ")));
}
BENCHMARK(BM_ReadDenseAddressesAndPaths);

// The sample has no space, so its copies run together as a.ba.ba.b; 267 copies make 801 units, and
// the cut leaves a dot at the end.
void BM_ReadLongDottedWord(benchmark::State& state) {
    // One long run of word characters and dots: every dot starts a new e-mail candidate.
    readAutomatic(state, eightHundredUnits(QStringLiteral("a.b")));
}
BENCHMARK(BM_ReadLongDottedWord);

// Cutting to 799 keeps the total at 800. The at sign comes last, after 266 dots, with no domain
// behind it.
void BM_ReadLongDottedWordWithAtSign(benchmark::State& state) {
    readAutomatic(state, eightHundredUnits(QStringLiteral("a.b")).left(799) + QLatin1Char('@'));
}
BENCHMARK(BM_ReadLongDottedWordWithAtSign);

// A copy of 27 units holds three semicolons, which gives 89 in the 800 units.
void BM_ReadManySemicolons(benchmark::State& state) {
    readAutomatic(state, eightHundredUnits(QStringLiteral("this; that; and the other; ")));
}
BENCHMARK(BM_ReadManySemicolons);

} // namespace

BENCHMARK_MAIN();
