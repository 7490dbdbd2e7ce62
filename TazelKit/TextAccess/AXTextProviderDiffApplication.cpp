// Writing a correction as a series of small edits: the safe word hunks, last first, each checked
// against the field before it is written, with the user's caret carried along.

#include "TazelKit/Engine/TextDiff.h"
#include "TazelKit/Support/AXAttributes.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/UserInitiatedWork.h"

#include <exception>

namespace tazel {

namespace {

using Case = TextAccessError::Case;

// The stretch of the field's value that the running text should match; nothing when the value
// cannot be read or is too short.
std::optional<QString> valueStretch(const AXElement& element, qsizetype at, qsizetype length) {
    const std::optional<QString> value = AX::attributeIfPresent<QString>(element, QStringLiteral("AXValue"));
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

} // namespace

Task<AXTextProvider::DiffApplication>
AXTextProvider::applyDiff(QString original, QString result, qsizetype at, AXElement element, qint32 appPID,
                          std::optional<qsizetype> preservingCaretAt, std::function<bool()> shouldContinue,
                          bool allowPasteFallback, bool valueCoordinates) {
    // Every Accessibility call and every question to the caller happens on the main thread,
    // whichever executor the caller runs on.
    co_await resumeOnMain();
    const auto stopped = [&shouldContinue] { return shouldContinue && !shouldContinue(); };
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

    std::optional<AXTextProjection> projection;
    if (valueCoordinates) {
        projection = textProjection(element);
        if (!projection) {
            throw TextAccessError(Case::unsupportedTextLayout);
        }
        for (const TextHunk& hunk : safe.hunks) {
            if (!projection->range({at + hunk.range.location, hunk.range.length})) {
                throw TextAccessError(Case::unsupportedTextLayout);
            }
        }
    }

    QString running = original;
    std::optional<qsizetype> caret = preservingCaretAt;
    int written = 0;
    const auto partial = [&] { return DiffApplication{running, written, safe.skipped, false}; };
    for (auto hunk = safe.hunks.rbegin(); hunk != safe.hunks.rend(); ++hunk) {
        const std::optional<QString> stretch = valueCoordinates ? valueStretch(element, at, running.size())
                                                                : string({at, running.size()}, element);
        if (stopped() || stretch != running) {
            if (written == 0) {
                throw TextAccessError(stopped() ? Case::focusChanged : Case::textChanged);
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
        std::exception_ptr failure;
        try {
            co_await write(target, hunk->original, hunk->replacement, element, appPID, caretAfter, false,
                           shouldContinue, allowPasteFallback);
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
