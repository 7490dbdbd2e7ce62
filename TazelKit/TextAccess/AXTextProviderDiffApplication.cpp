// Writing a correction as a series of small edits: the safe word hunks, last first, each checked
// against the field before it is written, with the user's caret carried along.

#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Support/Unicode.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AccessibilityCall.h"
#include "TazelKit/TextAccess/UserInitiatedWork.h"

#include <exception>
#include <iterator>
#include <vector>

namespace tazel {

namespace {

using Case = TextAccessError::Case;

// The stretch of the field's value that the running text should match; nothing when the value
// cannot be read or is too short. A read the application leaves unanswered throws notResponding.
std::optional<QString> valueStretch(const AXElement& element, qsizetype at, qsizetype length) {
    const std::optional<QString> value =
        AXTextProvider::answeredAttribute<QString>(element, AXAttributeName::value);
    if (!value || at < 0 || value->size() < at + length) {
        return std::nullopt;
    }
    return value->mid(at, length);
}

// Texts longer than this are compared off the main thread.
constexpr qsizetype inlineDiffLimit = 2000;

Task<TextDiff::SafeHunks> safeHunks(QString original, QString result) {
    if (original.size() <= inlineDiffLimit && result.size() <= inlineDiffLimit) {
        co_return TextDiff::safeHunks(original, result);
    }
    auto compute = [original, result] { return TextDiff::safeHunks(original, result); };
    co_return co_await userInitiatedWork<TextDiff::SafeHunks>(std::move(compute));
}

// A unit of the value that an edit may be anchored on: no line or paragraph break, no surrogate.
bool anchorsEdit(QChar unit) {
    return !Unicode::isNewline(unit.unicode()) && !Unicode::isSurrogate(unit.unicode());
}

// The hunk (value coordinates, from the value's start) as it is to be written into a field whose
// value holds separators that ranges do not count. The single-range write trims a hunk to the part
// that differs and anchors a pure insertion or deletion on a neighbour it reads in range text,
// where a position next to such a separator stands for both of its sides; so the hunk takes in the
// neighbour that the value itself puts next to the edit. Nothing when the edit borders such a
// separator and no neighbour can be taken.
std::optional<TextHunk> anchoredInValue(const TextHunk& hunk, const AXTextProjection& projection) {
    const auto [prefix, suffix] = TextDiff::commonAffixLengths(hunk.original, hunk.replacement);
    const qsizetype oldMiddle = hunk.original.size() - prefix - suffix;
    const qsizetype newMiddle = hunk.replacement.size() - prefix - suffix;
    if ((oldMiddle > 0 && newMiddle > 0) || (oldMiddle <= 0 && newMiddle <= 0)) {
        return hunk; // a replacement is written as it stands; equal texts are not written at all
    }
    const QString& value = projection.value;
    const qsizetype start = hunk.range.location + prefix;
    const qsizetype end = start + oldMiddle;
    if (start >= 1 && anchorsEdit(value.at(start - 1))) {
        if (prefix > 0) {
            return hunk;
        }
        const QString unit = value.mid(start - 1, 1);
        return TextHunk{
            {hunk.range.location - 1, hunk.range.length + 1}, unit + hunk.original, unit + hunk.replacement};
    }
    if (end < value.size() && anchorsEdit(value.at(end))) {
        if (suffix > 0) {
            return hunk;
        }
        const QString unit = value.mid(end, 1);
        return TextHunk{
            {hunk.range.location, hunk.range.length + 1}, hunk.original + unit, hunk.replacement + unit};
    }
    const std::optional<TextRange> mapped = projection.range({start, oldMiddle});
    if (!mapped || projection.hasValueOnlySeparatorAt(mapped->location) ||
        projection.hasValueOnlySeparatorAt(mapped->end())) {
        return std::nullopt;
    }
    return hunk;
}

} // namespace

Task<AXTextProvider::DiffApplication>
AXTextProvider::applyDiff(QString original, QString result, qsizetype at, AXElement element, qint32 appPID,
                          std::optional<qsizetype> preservingCaretAt, WriteOptions options, Offsets offsets) {
    // Every question to the caller happens on the main thread, whichever executor the caller runs
    // on; the Accessibility calls run off it.
    co_await resumeOnMain();
    const WriteEngine::Watch watch(engine_, platform_.keyboard);
    const bool valueCoordinates = offsets == Offsets::value;
    // A key of the user's stops the write before its next hunk, as it does inside one.
    const auto stopped = [&] {
        return (options.shouldContinue && !options.shouldContinue()) || engine_.userTypedDuringWrite();
    };
    if (stopped()) {
        throw TextAccessError(Case::focusChanged);
    }
    checkCancellation();
    const TextDiff::SafeHunks safe = co_await safeHunks(original, result);
    if (safe.skipped >= 1) {
        qCInfo(Log::textAccess, "Skipping %ld hunk(s) that touch protected text or layout",
               long(safe.skipped));
    }
    if (safe.hunks.empty()) {
        co_return DiffApplication{original, 0, safe.skipped, true};
    }

    // What each hunk writes, in range coordinates: the hunk itself, or in value coordinates the hunk
    // mapped (and, over separators that ranges do not count, anchored first).
    std::vector<TextHunk> writes;
    writes.reserve(safe.hunks.size());
    std::optional<AXTextProjection> projection;
    if (valueCoordinates) {
        projection =
            co_await accessibilityCall(platform_.accessibility, [&] { return textProjection(element); });
        if (!projection) {
            throw TextAccessError(Case::unsupportedTextLayout);
        }
    }
    for (const TextHunk& hunk : safe.hunks) {
        TextHunk planned{{at + hunk.range.location, hunk.range.length}, hunk.original, hunk.replacement};
        if (projection) {
            if (!projection->range(planned.range)) {
                throw TextAccessError(Case::unsupportedTextLayout);
            }
            if (!projection->isIdentity()) {
                std::optional<TextHunk> anchored = anchoredInValue(planned, *projection);
                if (!anchored) {
                    throw TextAccessError(Case::unsupportedTextLayout);
                }
                planned = std::move(*anchored);
            }
            planned.range = *projection->range(planned.range);
        }
        writes.push_back(std::move(planned));
    }

    QString running = original;
    std::optional<qsizetype> caret = preservingCaretAt;
    int written = 0;
    const auto partial = [&] { return DiffApplication{running, written, safe.skipped, false}; };
    for (auto hunk = safe.hunks.rbegin(); hunk != safe.hunks.rend(); ++hunk) {
        const TextHunk& planned = writes[std::size_t(std::distance(hunk, safe.hunks.rend()) - 1)];
        if (stopped()) {
            if (written == 0) {
                throw TextAccessError(engine_.userTypedDuringWrite() ? Case::textChanged
                                                                     : Case::focusChanged);
            }
            co_return partial();
        }
        std::optional<QString> stretch;
        std::exception_ptr unanswered;
        try {
            stretch = co_await accessibilityCall(platform_.accessibility, [&] {
                return valueCoordinates ? valueStretch(element, at, running.size())
                                        : answeredString({at, running.size()}, element);
            });
        } catch (const TextAccessError&) {
            unanswered = std::current_exception();
        }
        if (unanswered) {
            if (written == 0) {
                std::rethrow_exception(unanswered);
            }
            co_return partial();
        }
        if (stopped() || stretch != running) {
            if (written == 0) {
                const bool typed = engine_.userTypedDuringWrite() || !stopped();
                throw TextAccessError(typed ? Case::textChanged : Case::focusChanged);
            }
            co_return partial();
        }
        TextRange target{at + hunk->range.location, hunk->range.length};
        if (projection) {
            target = projection->range(target).value_or(target);
        }
        std::optional<qsizetype> caretAfter;
        if (caret) {
            caret = TextDiff::caret(TextHunk{target, hunk->original, hunk->replacement}, 0, *caret);
            caretAfter = caret;
        }
        WriteOptions step = options;
        step.caretFollowsUser = caretAfter.has_value();
        std::exception_ptr failure;
        try {
            co_await write(planned.range, planned.original, planned.replacement, element, appPID, caretAfter,
                           step);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (written == 0) {
                std::rethrow_exception(failure);
            }
            co_return partial();
        }
        running = TextDiff::apply({*hunk}, running);
        ++written;
    }
    co_return DiffApplication{TextDiff::apply(safe.hunks, original), written, safe.skipped, true};
}

} // namespace tazel
