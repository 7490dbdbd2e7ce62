// The single-range write: trims a replacement to the part that differs and hands it to the
// program's write engine.

#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AccessibilityCall.h"
#include "TazelKit/TextAccess/WritePrimitives.h"

namespace tazel {

Task<void> AXTextProvider::writeCore(TextRange range, QString expecting, QString with, AXElement element,
                                     qint32 appPID, qsizetype caret, WriteOptions options) {
    // Not a coroutine: the request and options move straight into the engine's call.
    return engine_.write(
        *this, WriteRequest{range, std::move(expecting), std::move(with), std::move(element), appPID, caret},
        std::move(options));
}

Task<void> AXTextProvider::write(TextRange range, QString expecting, QString with, AXElement element,
                                 qint32 appPID, std::optional<qsizetype> caretAfter, WriteOptions options) {
    co_await resumeOnMain(); // the caller's test on the main thread only
    const WriteEngine::Watch watch(engine_, platform_.keyboard);
    if ((options.shouldContinue && !options.shouldContinue()) || !element) {
        throw TextAccessError(TextAccessError::Case::focusChanged);
    }
    const auto [prefix, suffix] = TextDiff::commonAffixLengths(expecting, with);
    const qsizetype oldLength = expecting.size();
    const qsizetype newLength = with.size();
    const qsizetype caret = caretAfter.value_or(range.location + newLength);
    if (prefix + suffix >= oldLength && prefix + suffix >= newLength) {
        // Nothing differs: only the caret moves.
        co_await accessibilityCall(platform_.accessibility, [&] {
            AX::setSelectedTextRange(element, TextRange{caret, 0});
        });
        co_return;
    }
    if (prefix > 0 || suffix > 0) {
        qCDebug(Log::textAccess,
                "Trimmed write to the differing middle: %ld of %ld chars (prefix %ld, suffix %ld)",
                long(oldLength - prefix - suffix), long(oldLength), long(prefix), long(suffix));
    }
    TextRange middle{range.location + prefix, oldLength - prefix - suffix};
    QString oldMiddle = expecting.mid(prefix, oldLength - prefix - suffix);
    QString newMiddle = with.mid(prefix, newLength - prefix - suffix);
    if (oldMiddle.isEmpty() || newMiddle.isEmpty()) {
        // A pure insertion or deletion is anchored on a neighbouring character of the field.
        std::optional<WritePrimitives::Anchored> widened =
            co_await accessibilityCall(platform_.accessibility, [&] {
                return WritePrimitives::anchoredWithin(middle, oldMiddle, newMiddle, element,
                                                       TextRange{range.location, oldLength});
            });
        if (!widened) {
            throw TextAccessError(TextAccessError::Case::unsupportedTextLayout);
        }
        middle = widened->range;
        oldMiddle = std::move(widened->expected);
        newMiddle = std::move(widened->replacement);
    }
    co_await writeCore(middle, oldMiddle, newMiddle, element, appPID, caret, std::move(options));
}

} // namespace tazel
