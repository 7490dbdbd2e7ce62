// The undo of the newest recorded edit of the focused field.

#include "App/FixCoordination/FixCoordinator.h"

#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/CaretAnchor.h"
#include "TazelKit/TextAccess/TextAccess.h"

namespace tazel {

namespace {

using Case = TextAccessError::Case;

const QString undoSymbol = QStringLiteral("arrow.uturn.backward");

bool isFocusChanged(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TextAccessError& textAccess) {
        return textAccess.errorCase() == Case::focusChanged;
    } catch (...) {
        return false;
    }
}

} // namespace

Task<void> FixCoordinator::performUndo() {
    const AppRef app = frontmost_.targetApp();
    if (!app) {
        co_return;
    }
    AXElement element;
    try {
        element = ax_.focusedElement(app);
    } catch (const TextAccessError&) {
    }
    // The messages stand at the field's caret when it can be found.
    const std::optional<QRectF> anchor =
        element ? CaretAnchor::rect(element, std::nullopt, platform_.screens) : std::nullopt;
    const QString bundleID = app->bundleIdentifier().value_or(QStringLiteral("unknown"));
    const std::optional<UndoEntry> entry = undoStore_.entry(element, bundleID);
    if (!entry) {
        showMessage(QStringLiteral("Nothing to undo here"), undoSymbol, anchor, 1.6);
        co_return;
    }

    std::exception_ptr failure;
    try {
        if (entry->capture().path == TextPath::pasteboard) {
            if (entry->capture().hadSelection) {
                showMessage(QStringLiteral("Use Ctrl+Z in this app to undo"), undoSymbol, anchor, 1.6);
                co_return;
            }
            co_await undoThroughClipboard(*entry);
        } else {
            co_await undoThroughAccessibility(*entry, element, app);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (isFocusChanged(failure)) {
            showMessage(QStringLiteral("Text changed since the fix. Use Ctrl+Z instead."), undoSymbol, anchor,
                        2.2);
        } else {
            const QString message = userMessage(failure);
            qCWarning(Log::app).noquote() << QStringLiteral("Undo failed: %1").arg(message);
            showMessage(message, QStringLiteral("exclamationmark.triangle"), anchor, 2.2);
        }
        co_return;
    }
    undoStore_.remove(*entry);
    showMessage(QStringLiteral("Restored"), QStringLiteral("arrow.uturn.backward.circle.fill"), anchor, 1.0);
}

// A clipboard paste lands on whatever is selected now, so the field is read again first: the old
// text goes back only over a whole field that still holds exactly what the fix wrote; anything
// typed since would otherwise be lost or the old text inserted at the caret.
Task<void> FixCoordinator::undoThroughClipboard(const UndoEntry& entry) {
    const TextCapture current = co_await textAccess_.capture(targetPID());
    std::exception_ptr failure;
    try {
        if (current.path != TextPath::pasteboard || current.hadSelection || current.text != entry.result()) {
            throw TextAccessError(Case::textChanged);
        }
        TextCapture whole = entry.capture();
        whole.hadSelection = false;
        whole.path = TextPath::pasteboard;
        co_await textAccess_.replace(whole, entry.original(), std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The capture selected the whole field; nothing replaced it.
        textAccess_.endWithoutWrite(current);
        std::rethrow_exception(failure);
    }
}

Task<void> FixCoordinator::undoThroughAccessibility(const UndoEntry& entry, const AXElement& element,
                                                    const AppRef& app) {
    if (!element) {
        throw TextAccessError(Case::focusChanged);
    }
    const TextCapture& capture = entry.capture();
    qsizetype location = 0;
    if (capture.hadSelection) {
        if (!capture.selectedRange) {
            throw TextAccessError(Case::focusChanged);
        }
        location = capture.selectedRange->location;
    }
    std::optional<qsizetype> caret;
    if (const auto range = AX::selectedTextRange(element); range && range->length == 0) {
        caret = range->location;
    }
    const qsizetype resultLength = entry.result().size();
    const qint32 pid = app->processIdentifier();

    if (!entry.usesDiff() && (capture.hadSelection || !AXTextProvider::hasSyntheticTextSeparators(element))) {
        std::optional<qsizetype> caretAfter;
        if (caret && *caret >= location + resultLength) {
            caretAfter = *caret + entry.original().size() - resultLength;
        }
        WriteOptions options{.allowWholeValueFallback = !capture.hadSelection, .allowPasteFallback = true};
        co_await ax_.write(TextRange{location, resultLength}, entry.result(), entry.original(), element, pid,
                           caretAfter, std::move(options));
        co_return;
    }

    // Reversed hunk by hunk. A hunk the diff would leave out (a link the rewrite dropped, say)
    // would leave the edit half reverted and its entry dead: refused before anything is written.
    const TextDiff::SafeHunks reverse = TextDiff::safeHunks(entry.result(), entry.original());
    if (reverse.skipped > 0 || TextDiff::apply(reverse.hunks, entry.result()) != entry.original()) {
        throw TextAccessError(Case::writeVerificationFailed);
    }
    WriteOptions options{.allowPasteFallback = true};
    const AXTextProvider::DiffApplication diff =
        co_await ax_.applyDiff(entry.result(), entry.original(), location, element, pid, caret,
                               std::move(options), AXTextProvider::diffOffsets(capture));
    if (!diff.completed || diff.appliedText != entry.original()) {
        throw TextAccessError(Case::writeVerificationFailed);
    }
}

} // namespace tazel
