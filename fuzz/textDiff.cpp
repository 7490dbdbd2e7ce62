// Feeds arbitrary UTF-16 pairs (lone surrogates included) to the word diff and its guards. The
// hunks of any pair must rebuild the result, carets must land inside the result, and the layout
// guard, code protection and the segmenter must answer without failing.
#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/Engine/Text/CodeProtection.h"
#include "TazelKit/Engine/Text/TextLayout.h"
#include "TazelKit/Engine/Text/TextSegmenter.h"
#include "TazelKit/Support/Unicode.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte chooses where the units split into the original and the result.
    if (size < 1) {
        return 0;
    }
    const std::size_t units = (size - 1) / 2;
    const QString all(reinterpret_cast<const QChar*>(data + 1), static_cast<qsizetype>(units));
    const qsizetype cut = units == 0 ? 0 : static_cast<qsizetype>(data[0] % (units + 1));
    const QString original = all.left(cut);
    const QString result = all.mid(cut);

    const std::vector<tazel::TextHunk> hunks = tazel::TextDiff::hunks(original, result);
    const QString rebuilt = tazel::TextDiff::apply(hunks, original);
    if (rebuilt != result && !tazel::Unicode::canonicallyEqual(rebuilt, result)) {
        __builtin_trap();
    }
    for (std::size_t i = 1; i < hunks.size(); ++i) {
        if (hunks[i - 1].range.end() >= hunks[i].range.location) {
            __builtin_trap(); // hunks are ascending and separated by shared text
        }
    }
    const tazel::TextDiff::SafeHunks safe = tazel::TextDiff::safeHunks(original, result);
    (void)tazel::TextDiff::apply(safe.hunks, original);
    const qsizetype caret = tazel::TextDiff::rewriteCaret(original, result, cut / 2);
    if (caret < 0 || caret > result.size()) {
        __builtin_trap();
    }
    const tazel::TextDiff::AffixLengths affix = tazel::TextDiff::commonAffixLengths(original, result);
    if (affix.prefix + affix.suffix > std::min(original.size(), result.size())) {
        __builtin_trap();
    }
    (void)tazel::CodeProtection::preservingCode(result, original);
    (void)tazel::CodeProtection::hasProse(original);
    (void)tazel::CodeProtection::isBoundarySafe({0, original.size() / 2}, original);
    const std::optional<tazel::TextSegment> segment = tazel::TextSegmenter::segment(
        all, all.size() - cut / 3, tazel::TextSegmenter::Mode::completeSentences, cut / 2, 40);
    if (segment &&
        (segment->range.location < 0 || segment->range.end() > all.size() || segment->range.length < 5)) {
        __builtin_trap();
    }
    return 0;
}
