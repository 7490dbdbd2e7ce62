// Writing a correction as a series of small edits: the safe word hunks, last first, each checked
// against the field before it is written, with the user's caret carried along.

#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Support/Unicode.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AccessibilityCall.h"
#include "TazelKit/TextAccess/ApplicationAnswer.h"
#include "TazelKit/TextAccess/UserInitiatedWork.h"

#include <algorithm>
#include <exception>
#include <functional>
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

// Rethrows a write's error; a focus change that the user's typing brought about is a change of the
// text (nothing but the field's text moved).
[[noreturn]] void rethrowSayingTyping(const std::exception_ptr& failure, bool typed) {
    try {
        std::rethrow_exception(failure);
    } catch (const TextAccessError& error) {
        if (typed && error.errorCase() == Case::focusChanged) {
            throw TextAccessError(Case::textChanged);
        }
        throw;
    }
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
    // What a stop before anything was written says: the user's typing changed the text, else the
    // caller's test failed.
    const auto stopError = [&] {
        return TextAccessError(engine_.userTypedDuringWrite() ? Case::textChanged : Case::focusChanged);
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
    // Waits for an application that has stopped answering during a step that began at `since`
    // (uptime): the step's own wait counts against the patience. False when it stays silent, the
    // write is stopped or the task cancelled.
    Clock& clock = engine_.clock();
    const std::function<bool()> stopsWaiting = [&stopped] { return stopped() || isCancelled(); };
    const auto awaitsAnswer = [this, &clock, element, stopsWaiting](Duration since) {
        const Duration left =
            std::max(Duration::zero(), since + ApplicationAnswer::patience - clock.uptime());
        return ApplicationAnswer::awaitAnswer(clock, platform_.accessibility, element, left, stopsWaiting);
    };
    const auto answersNow = [this, element] {
        return accessibilityCall(platform_.accessibility,
                                 [element] { return ApplicationAnswer::answers(element); });
    };

    // What each hunk writes, in range coordinates: the hunk itself, or in value coordinates the hunk
    // mapped (and, over separators that ranges do not count, anchored first).
    std::vector<TextHunk> writes;
    writes.reserve(safe.hunks.size());
    std::optional<AXTextProjection> projection;
    if (valueCoordinates) {
        const Duration projected = clock.uptime();
        projection =
            co_await accessibilityCall(platform_.accessibility, [&] { return textProjection(element); });
        // A projection that an application left unanswered says nothing about its text's layout.
        bool answers = projection.has_value();
        if (!answers) {
            answers = co_await answersNow();
        }
        if (!answers) {
            const bool answered = co_await awaitsAnswer(projected);
            if (!answered) {
                checkCancellation();
                throw stopped() ? stopError() : TextAccessError(Case::unanswered);
            }
            projection =
                co_await accessibilityCall(platform_.accessibility, [&] { return textProjection(element); });
        }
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

    // The stretch of the field from `at` on, `length` units long; a read the application leaves
    // unanswered throws notResponding.
    const auto readStretch = [&](qsizetype length) {
        return accessibilityCall(platform_.accessibility, [&element, valueCoordinates, at, length] {
            return valueCoordinates ? valueStretch(element, at, length)
                                    : answeredString({at, length}, element);
        });
    };
    QString running = original;
    std::optional<qsizetype> caret = preservingCaretAt;
    int written = 0;
    const auto partial = [&] { return DiffApplication{running, written, safe.skipped, false}; };
    // The end of a write whose application stays silent: `sent` is what the field holds once the
    // application takes the change it has not answered.
    const auto silentEnd = [&](const QString& sent) {
        if (written == 0 && sent == running) {
            throw TextAccessError(Case::unanswered);
        }
        return DiffApplication{running, written, safe.skipped, false, true, sent};
    };
    for (auto hunk = safe.hunks.rbegin(); hunk != safe.hunks.rend(); ++hunk) {
        const TextHunk& planned = writes[std::size_t(std::distance(hunk, safe.hunks.rend()) - 1)];
        const QString after = TextDiff::apply({*hunk}, running);
        TextRange target{at + hunk->range.location, hunk->range.length};
        if (projection) {
            target = projection->range(target).value_or(target);
        }
        std::optional<qsizetype> caretAfter;
        if (caret) {
            caretAfter = TextDiff::caret(TextHunk{target, hunk->original, hunk->replacement}, 0, *caret);
        }
        WriteOptions step = options;
        step.caretFollowsUser = caretAfter.has_value();
        // A hunk whose write the application left unanswered is written again, once, when the field
        // still reads the text before it.
        bool retried = false;
        bool landed = false;
        while (!landed) {
            if (stopped()) {
                if (written == 0) {
                    throw stopError();
                }
                co_return partial();
            }
            std::optional<QString> stretch;
            bool unanswered = false;
            const Duration readBegan = clock.uptime();
            try {
                stretch = co_await readStretch(running.size());
            } catch (const TextAccessError&) {
                unanswered = true;
            }
            if (unanswered) {
                const bool answered = co_await awaitsAnswer(readBegan);
                if (answered || stopped()) {
                    continue; // reads again, or ends as a stop
                }
                if (isCancelled()) {
                    if (written == 0) {
                        checkCancellation();
                    }
                    co_return partial();
                }
                co_return silentEnd(running);
            }
            if (stopped() || stretch != running) {
                if (written == 0) {
                    const bool typed = engine_.userTypedDuringWrite() || !stopped();
                    throw TextAccessError(typed ? Case::textChanged : Case::focusChanged);
                }
                co_return partial();
            }
            std::exception_ptr failure;
            const Duration writeBegan = clock.uptime();
            try {
                co_await write(planned.range, planned.original, planned.replacement, element, appPID,
                               caretAfter, step);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure) {
                landed = true;
                continue;
            }
            // The write failed: when the application went silent during it, the field tells, once it
            // answers again, whether the change landed.
            const bool silent = !(co_await answersNow());
            if (silent && !stopsWaiting()) {
                const bool answered = co_await awaitsAnswer(writeBegan);
                if (!answered && !stopsWaiting()) {
                    co_return silentEnd(after);
                }
            }
            std::optional<QString> reads;
            try {
                reads = co_await readStretch(after.size());
            } catch (const TextAccessError&) {
                reads.reset();
            }
            if (reads == after) {
                landed = true;
                continue;
            }
            if (silent && !retried && !stopsWaiting()) {
                retried = true;
                continue;
            }
            if (written == 0) {
                rethrowSayingTyping(failure, engine_.userTypedDuringWrite());
            }
            co_return partial();
        }
        running = after;
        caret = caretAfter;
        ++written;
    }
    co_return DiffApplication{TextDiff::apply(safe.hunks, original), written, safe.skipped, true};
}

} // namespace tazel
