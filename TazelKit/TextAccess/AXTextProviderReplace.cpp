// Writing a new text in place of what an Accessibility capture read, in the same field and only
// while the field still holds what was captured.

#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AccessibilityCall.h"
#include "TazelKit/TextAccess/ApplicationAnswer.h"
#include "TazelKit/TextAccess/UserInitiatedWork.h"

#include <algorithm>
#include <functional>

namespace tazel {

namespace {

using Case = TextAccessError::Case;

// From this length on (of the longer text) the caret is carried through the change off the main
// thread.
constexpr qsizetype detachedCaretLength = 2001;

// The selection, when it is a caret; a read the application leaves unanswered throws
// notResponding.
std::optional<qsizetype> caretOf(const AXElement& element) {
    const std::optional<TextRange> selection =
        AXTextProvider::answeredAttribute<TextRange>(element, AXAttributeName::selectedTextRange);
    if (!selection || selection->length != 0) {
        return std::nullopt;
    }
    return selection->location;
}

// What a whole-field replacement reads before it writes.
struct FieldReading {
    QString value;
    std::optional<qsizetype> caret;
    std::optional<AXTextProjection> projection;
    // The application left a read unanswered.
    bool unanswered = false;
};

} // namespace

Task<void> AXTextProvider::replace(TextCapture capture, QString text, std::function<bool()> shouldContinue,
                                   std::optional<qsizetype> caret) {
    co_await resumeOnMain(); // the caller's test on the main thread only
    const WriteEngine::Watch watch(engine_, platform_.keyboard);
    checkCancellation();
    if (shouldContinue && !shouldContinue()) {
        throw TextAccessError(Case::focusChanged);
    }
    if (!capture.element || !capture.app) {
        throw TextAccessError(Case::focusChanged);
    }
    const AXElement element = capture.element;
    const qint32 pid = capture.app->processIdentifier();
    const auto ax = [this](auto work) { return accessibilityCall(platform_.accessibility, std::move(work)); };

    if (capture.hadSelection && capture.selectedRange) {
        const TextRange selection = *capture.selectedRange;
        std::optional<qsizetype> caretAfter;
        if (caret) {
            caretAfter = TextDiff::caret(TextHunk{selection, capture.text, text}, 0, *caret);
        }
        WriteOptions options{.shouldContinue = std::move(shouldContinue),
                             .allowPasteFallback = true,
                             .caretFollowsUser = caret.has_value()};
        co_await write({selection.location, capture.text.size()}, capture.text, text, element, pid,
                       caretAfter, std::move(options));
        co_return;
    }

    // The whole field: it must read what was captured, with the user's caret in it. An application
    // that leaves a read unanswered is waited for and read again: its silence says nothing of its
    // text, its caret or its layout.
    const auto readField = [&] {
        return ax([&] {
            FieldReading reading;
            try {
                reading.value =
                    answeredAttribute<QString>(element, AXAttributeName::value).value_or(QString());
                if (reading.value != capture.text) {
                    return reading;
                }
                reading.caret = caretOf(element);
                if (reading.caret) {
                    reading.projection = textProjection(element);
                }
            } catch (const TextAccessError&) {
                reading.unanswered = true;
            }
            if (!reading.unanswered && reading.caret && !reading.projection) {
                reading.unanswered = !ApplicationAnswer::answers(element);
            }
            return reading;
        });
    };
    FieldReading field = co_await readField();
    if (field.unanswered) {
        const std::function<bool()> stopped = [this, &shouldContinue] {
            return isCancelled() || (shouldContinue && !shouldContinue()) || engine_.userTypedDuringWrite();
        };
        const bool answered = co_await ApplicationAnswer::awaitAnswer(
            engine_.clock(), platform_.accessibility, element, ApplicationAnswer::patience, stopped);
        checkCancellation();
        if (engine_.userTypedDuringWrite()) {
            throw TextAccessError(Case::textChanged);
        }
        if (!answered) {
            throw stopped() ? TextAccessError(Case::focusChanged) : TextAccessError(Case::unanswered);
        }
        field = co_await readField();
        if (field.unanswered) {
            throw TextAccessError(Case::unanswered);
        }
    }
    if (field.value == capture.text && !field.caret) {
        // A field read halfway through the user's key shows the old text without a caret: read again.
        field = co_await readField();
    }
    const QString& value = field.value;
    if (value != capture.text) {
        throw TextAccessError(Case::textChanged);
    }
    if (!field.caret) {
        // The user's key, read halfway through its change of the field, is a change of the text.
        throw TextAccessError(engine_.userTypedDuringWrite() ? Case::textChanged : Case::focusChanged);
    }
    if (!field.projection) {
        throw TextAccessError(Case::unsupportedTextLayout);
    }
    const AXTextProjection& projection = *field.projection;

    if (!projection.isIdentity()) {
        // The value carries separators that ranges do not count: write word by word, and only
        // when no change touches a separator.
        const TextDiff::SafeHunks safe = TextDiff::safeHunks(capture.text, text);
        if (safe.skipped > 0) {
            throw TextAccessError(Case::unsupportedTextLayout);
        }
        const bool mappable = std::all_of(safe.hunks.begin(), safe.hunks.end(),
                                          [&](const TextHunk& hunk) { return projection.range(hunk.range); });
        if (!mappable) {
            throw TextAccessError(Case::unsupportedTextLayout);
        }
        WriteOptions options{.shouldContinue = std::move(shouldContinue), .allowPasteFallback = true};
        const DiffApplication outcome = co_await applyDiff(capture.text, text, 0, element, pid, field.caret,
                                                           std::move(options), Offsets::value);
        if (!outcome.completed || outcome.appliedText != text) {
            throw TextAccessError(Case::writeVerificationFailed);
        }
        co_return;
    }

    const qsizetype p = *field.caret;
    qsizetype caretAfter = 0;
    if (p >= 1 && p < value.size() && std::max(value.size(), text.size()) >= detachedCaretLength) {
        auto carry = [value, text, p] { return TextDiff::rewriteCaret(value, text, p); };
        caretAfter = co_await userInitiatedWork<qsizetype>(std::move(carry));
        // The user may have typed meanwhile.
        const auto [again, caretAgain] = co_await ax([&] {
            // A read refused for another reason gives nothing, which differs from `value`.
            const std::optional<QString> read = answeredAttribute<QString>(element, AXAttributeName::value);
            return std::pair{read, read == value ? caretOf(element) : std::nullopt};
        });
        if (again != value) {
            throw TextAccessError(Case::textChanged);
        }
        if (caretAgain != p) {
            throw TextAccessError(Case::focusChanged);
        }
    } else {
        caretAfter = TextDiff::rewriteCaret(value, text, p);
    }
    WriteOptions options{.shouldContinue = std::move(shouldContinue),
                         .allowWholeValueFallback = !capture.hadSelection,
                         .allowPasteFallback = true};
    co_await write({0, capture.text.size()}, capture.text, text, element, pid, caretAfter,
                   std::move(options));
}

} // namespace tazel
