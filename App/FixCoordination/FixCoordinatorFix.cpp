// The work of one manual fix: capture, request, write-back, undo entry and the closing message.

#include "App/FixCoordination/FixCoordinator.h"

#include "TazelKit/Engine/Fix/Prompt.h"
#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Engine/Text/CodeProtection.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Providers/SpellingOnlyMessage.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Characters.h"
#include "TazelKit/Support/LocaleIdentifier.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Support/TimeoutError.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AccessibilityCall.h"
#include "TazelKit/TextAccess/ApplicationAnswer.h"
#include "TazelKit/TextAccess/LandedWrite.h"
#include "TazelKit/TextAccess/TextAccess.h"

namespace tazel {

namespace {

using Case = TextAccessError::Case;

const QString fixedSymbol = QStringLiteral("checkmark.circle.fill");
// Marks endings without a full success message, such as nothing to fix or a partly applied diff; a
// completed write shows `fixedSymbol`.
const QString checkmark = QStringLiteral("checkmark");
const QString warningSymbol = QStringLiteral("exclamationmark.triangle");
// Shared by three endings: an unchanged outcome, a diff that applied and skipped nothing, and a
// capture that failed with `emptyText`.
const QString nothingToFix = QStringLiteral("Nothing to fix");

// The test for an existing instruction lets callers dereference `rewriteInstruction()` once this
// has answered true, as `recordWrite` does for the language.
bool isRewrite(const std::optional<InlineAction>& action, RewriteInstruction::Kind kind) {
    return action && action->kind() == InlineAction::Kind::rewrite && action->rewriteInstruction() &&
           action->rewriteInstruction()->kind() == kind;
}

} // namespace

// One fix from its capture on.
struct FixCoordinator::FixRun {
    // Shared rather than owned, because the request's callbacks hold it too.
    std::shared_ptr<FixLatency> latency;
    TextCapture capture{};
    std::optional<QRectF> anchor{};
    // The explicit action is what the request is given. The effective one also counts a command
    // typed in the text, and decides the messages and the way of writing back.
    std::optional<InlineAction> explicitAction{};
    std::optional<InlineAction> effectiveAction{};
    bool preferInlineCommands = false;
    bool codeRewrite = false;
    bool captured = false;
    // Something of the fix reached the field (and has its undo entry).
    bool wrote = false;
};

Task<void> FixCoordinator::performFix(std::optional<ActionChoice> choice, bool preferInlineCommands,
                                      std::shared_ptr<FixLatency> latency) {
    FixRun run{.latency = latency, .preferInlineCommands = preferInlineCommands};
    // Kept outside the handler so that the steps after it run in one order for success and
    // failure: message, then clean-up of the selection, then the end of the latency record.
    std::exception_ptr failure;
    try {
        checkCancellation();
        run.capture = co_await textAccess_.capture(targetPID());
        run.captured = true;
        latency->mark(FixLatency::Stage::captured);
        run.anchor = run.capture.anchorRect(platform_.screens);

        const QString& text = run.capture.text;
        const std::optional<InlineAction> typed = InlineAction::parse(text);
        // For the default trigger a typed command wins over the writing mode's action. For an
        // explicit pick the pick's own action wins, and the typed command counts only if the pick
        // yields none.
        if (preferInlineCommands) {
            run.explicitAction = typed;
        }
        if (!run.explicitAction && choice) {
            run.explicitAction = choice->inlineAction(text);
        }
        run.effectiveAction = run.explicitAction ? run.explicitAction : typed;

        qCInfo(Log::app).noquote() << QStringLiteral("Captured %1 chars via %2 from %3 selection=%4")
                                          .arg(Characters::count(text))
                                          .arg(run.capture.path == TextPath::ax
                                                   ? QStringLiteral("ax")
                                                   : QStringLiteral("pasteboard"),
                                               run.capture.bundleIdentifier(),
                                               run.capture.hadSelection ? QStringLiteral("true")
                                                                        : QStringLiteral("false"));

        // Judged before the request, so a code selection that cannot be placed clearly costs no
        // request and is not written to.
        run.codeRewrite = isRewrite(run.effectiveAction, RewriteInstruction::Kind::technical);
        if (run.codeRewrite && !acceptsCodeRewrite(run.capture)) {
            showMessage(QStringLiteral("Code left unchanged"), checkmark, run.anchor, 1.6);
        } else {
            co_await requestAndWrite(run);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        handleFixError(failure, run.anchor, run.effectiveAction.has_value());
    }
    // A clipboard capture of the whole field left everything selected for the paste: with no
    // paste, the next key the user types would replace it all.
    if (run.captured && !run.wrote) {
        textAccess_.endWithoutWrite(run.capture);
    }
    latency->finish();
}

// Answers whether the captured code can be replaced without cutting into its surroundings. A whole
// field has no surroundings and passes. A selection must be found exactly once in the field's
// value and begin and end at safe boundaries.
bool FixCoordinator::acceptsCodeRewrite(const TextCapture& capture) const {
    if (capture.path == TextPath::pasteboard) {
        throw TextAccessError(Case::unsupportedTextLayout);
    }
    if (!capture.hadSelection) {
        return true;
    }
    std::optional<QString> value;
    // A failed read leaves `value` empty and is then treated like a missing value, so both end as
    // `unsupportedTextLayout`.
    try {
        value = AX::attribute<std::optional<QString>>(capture.element, QStringLiteral("AXValue"));
    } catch (const AXAttributeError&) {
    }
    if (!capture.element || !value) {
        throw TextAccessError(Case::unsupportedTextLayout);
    }
    const qsizetype first = value->indexOf(capture.text);
    // Text that occurs twice gives no clue which place was selected. With "x" selected in "x = x"
    // the first search finds 0, the second, from 1, finds 4, and the rewrite is declined.
    if (first < 0 || value->indexOf(capture.text, first + capture.text.size()) >= 0) {
        return false;
    }
    return CodeProtection::isBoundarySafe(TextRange{first, capture.text.size()}, *value);
}

Task<void> FixCoordinator::requestAndWrite(FixRun& run) {
    const std::shared_ptr<FixLatency> latency = run.latency;
    // The writing mode goes along only with the default trigger; an explicit pick is sent without
    // one.
    const std::optional<WritingMode> writingMode =
        run.preferInlineCommands
            ? std::optional<WritingMode>(settings_.writingModes.mode(run.capture.bundleIdentifier()))
            : std::nullopt;
    const FixContext context{
        .appBundleID = run.capture.bundleIdentifier(),
        .localeIdentifier = LocaleIdentifier::current(),
        .allowsInlineActions = true,
        .customInstructions = Prompt::sanitizedInstructions(settings_.customInstructions.value()),
        .writingMode = writingMode,
        .onFirstByte = [latency] { latency->mark(FixLatency::Stage::firstByte); },
        .onDelta =
            [latency](const QString& delta) {
                if (!delta.isEmpty()) {
                    latency->mark(FixLatency::Stage::firstText);
                }
            },
    };

    // The request is a task of its own that the fix task's cancellation reaches.
    const std::shared_ptr<FixRequestScheduler> requests = requests_;
    // The request task gets copies of its own, so it depends neither on this coroutine's frame nor
    // on the coordinator's members while it runs.
    const QString text = run.capture.text;
    const std::optional<InlineAction> action = run.explicitAction;
    const QString configuration = settings_.requestConfiguration();
    const TaskHandle<FixOutcome> request =
        spawn([requests, text, context, action, configuration]() -> Task<FixOutcome> {
            co_return co_await requests->fix(text, context, action, configuration,
                                             FixRequestScheduler::Priority::foreground);
        });
    // Kept as a member so that `isRequesting` can answer while this coroutine is suspended.
    request_ = request;
    // Awaiting a separate task does not by itself pass a cancellation on to it. This handler has
    // to stay alive across the wait below.
    const CancellationHandler forwardCancellation([request] { request.cancel(); });

    // The working message needs an anchor, unlike `showMessage`, which falls back to the
    // application's window.
    if (settings_.showHUD.value() && run.anchor) {
        hud_.showWorking(run.effectiveAction ? run.effectiveAction->workingMessage()
                                             : QStringLiteral("Fixing\u2026"),
                         run.anchor, 0);
    }
    const FixOutcome outcome = co_await request;
    // The user may have cancelled or the conditions for this capture may have changed during the
    // wait, so both are looked at again before anything is written.
    checkCancellation();
    textAccess_.validatePolicy(run.capture);
    latency->mark(FixLatency::Stage::validated);

    switch (outcome.kind()) {
    case FixOutcome::Kind::unchanged:
        // Neither this ending nor a refusal sets `run.wrote`, so `performFix` goes on to
        // `endWithoutWrite`.
        showMessage(nothingToFix, checkmark, run.anchor, 1.6);
        co_return;
    case FixOutcome::Kind::refused:
        showRefusal(run.anchor, run.effectiveAction.has_value());
        co_return;
    case FixOutcome::Kind::changed:
    case FixOutcome::Kind::spellingOnly:
        break;
    }
    // Changes only the closing message; the text is written back in the same way.
    const bool spellingOnly = outcome.kind() == FixOutcome::Kind::spellingOnly;
    const TextCapture& capture = run.capture;
    if (capture.path == TextPath::ax && run.effectiveAction &&
        run.effectiveAction->kind() == InlineAction::Kind::ask) {
        // The command is looked up again for its range, and its question must match the one that
        // was answered. Otherwise the range could belong to another command, and the outcome takes
        // the general path below.
        if (const auto command = InlineAction::askCommand(capture.text);
            command && command->question == run.effectiveAction->text()) {
            co_await writeAnswer(run, *command, outcome.text(), spellingOnly);
            co_return;
        }
    }
    // A selection whose place in the field is unknown cannot be diffed in place: replaced whole.
    const bool selectionPlaceKnown = !capture.hadSelection || capture.selectedRange.has_value();
    // Plain fixes and code rewrites keep most of the text, so they are applied as single changes.
    // Other actions, such as a translation, replace the captured text as a whole, as do clipboard
    // captures.
    if (capture.path == TextPath::ax && (!run.effectiveAction || run.codeRewrite) && capture.element &&
        capture.app && selectionPlaceKnown) {
        co_await writeDiff(run, outcome.text(), spellingOnly);
        co_return;
    }
    const QString written = outcome.text();
    // The start and the kind of offsets tell a later look at the field where the result should
    // stand: at the selection's location if that is known, else from the start of the value.
    const bool inRange = capture.hadSelection && capture.selectedRange;
    // The references stay valid because this coroutine's frame lives on while it waits for
    // `writeToEnd`.
    std::function<Task<void>()> write = [&]() -> Task<void> {
        co_await textAccess_.replace(capture, written, std::nullopt);
    };
    // Only an Accessibility write can be looked up in the field after a failure, so a failed
    // clipboard write is not recorded.
    co_await writeToEnd(run, capture, inRange ? capture.selectedRange->location : 0,
                        inRange ? AXTextProvider::Offsets::rangeText : AXTextProvider::Offsets::value,
                        written, capture.path == TextPath::ax, std::move(write));
    finishWrite(run, capture.text, written, capture, spellingOnly);
}

Task<void> FixCoordinator::writeAnswer(FixRun& run, const InlineAction::AskCommand& command,
                                       const QString& outcomeText, bool spellingOnly) {
    // Without a usable replacement the method throws before it writes, and the field keeps the
    // command.
    const std::optional<QString> answer = command.replacement(outcomeText, run.capture.text);
    if (!answer) {
        throw TextAccessError(Case::writeVerificationFailed);
    }
    // From here on the scoped capture stands for the command alone. The undo entry is made from it
    // too, so an undo brings back the command and leaves the text around it untouched.
    const TextCapture scoped = ax_.scopedCapture(run.capture, command.range);
    std::optional<qsizetype> caret;
    // With a selection there is no single caret position to hand on, so it stays empty.
    if (!run.capture.hadSelection) {
        caret = co_await collapsedCaret(run.capture.element);
    }
    std::function<Task<void>()> write = [&]() -> Task<void> {
        co_await textAccess_.replace(scoped, *answer, caret);
    };
    co_await writeToEnd(run, scoped, scoped.selectedRange ? scoped.selectedRange->location : 0,
                        AXTextProvider::Offsets::rangeText, *answer, true, std::move(write));
    finishWrite(run, scoped.text, *answer, scoped, spellingOnly);
}

Task<void> FixCoordinator::writeDiff(FixRun& run, const QString& outcomeText, bool spellingOnly) {
    const TextCapture& capture = run.capture;
    // The range may be dereferenced because `requestAndWrite` comes here with a selection only
    // when its place is known.
    const qsizetype offset = capture.hadSelection ? capture.selectedRange->location : 0;
    // Read before the write, since the edits can move the caret.
    const std::optional<qsizetype> caret = co_await collapsedCaret(capture.element);
    TextAccess& textAccess = textAccess_;
    // Holds its own copy of the capture, and lets the application of the diff stop between changes
    // once writing is no longer enabled for it.
    WriteOptions options{.shouldContinue = [&textAccess, capture] { return textAccess.isEnabled(capture); },
                         .allowPasteFallback = true};
    const AXTextProvider::Offsets offsets = AXTextProvider::diffOffsets(capture);
    AXTextProvider::DiffApplication diff;
    std::function<Task<void>()> write = [&]() -> Task<void> {
        // `options` is moved into the call, so this closure can be run only once.
        diff = co_await ax_.applyDiff(capture.text, outcomeText, offset, capture.element,
                                      capture.app->processIdentifier(), caret, std::move(options), offsets);
    };
    co_await writeToEnd(run, capture, offset, offsets, outcomeText, true, std::move(write));
    // Comes before the counts are looked at: an application that fell silent makes `applied` an
    // unsure account of what the field holds.
    if (diff.unanswered) {
        co_await takeBack(run, diff, offset, offsets);
        co_return;
    }
    // Nothing was written, so there is no undo entry. With 0 applied and 2 skipped the message
    // speaks of links or mentions; with 0 and 0 it says there was nothing to fix.
    if (diff.applied < 1) {
        if (!endsQuietly()) {
            showMessage(diff.skipped >= 1 ? QStringLiteral("Only links or mentions differed; left as is")
                                          : nothingToFix,
                        checkmark, run.anchor, 1.6);
        }
        co_return;
    }
    // The part that landed is recorded with `appliedText`, not with the full outcome, so that an
    // undo looks for what is really in the field. Recording comes before the cancellation test,
    // which affects only the message.
    if (!diff.completed) {
        recordWrite(run, capture.text, diff.appliedText, capture);
        if (!endsQuietly()) {
            showMessage(QStringLiteral("Applied some corrections; stopped when the field changed."),
                        checkmark, run.anchor, 2.2);
        }
        co_return;
    }
    finishWrite(run, capture.text, diff.appliedText, capture, spellingOnly);
}

// Take "teh cat" corrected to "the cat". If the field holds "the cat", it is undone and `held`
// becomes "teh cat", which ends with the unanswered message and no undo entry. If the field cannot
// be read, `held` stays empty and the applied text is recorded instead.
Task<void> FixCoordinator::takeBack(FixRun& run, const AXTextProvider::DiffApplication& diff, qsizetype at,
                                    AXTextProvider::Offsets offsets) {
    const TextCapture& capture = run.capture;
    const Accessibility& accessibility = ax_.platform().accessibility;
    // The states the field may be in: untouched, with the changes known to be applied, or with
    // those that were sent as well.
    const std::vector<QString> texts{capture.text, diff.appliedText, diff.sentText};
    const auto heldNow = [&]() -> Task<std::optional<QString>> {
        co_return co_await accessibilityCall(
            accessibility, [&] { return LandedWrite::held(capture.element, at, offsets, texts); });
    };
    std::optional<QString> held;
    // Reading is worthwhile only once the application answers again; if it does not, `held` stays
    // empty.
    const bool answers = co_await ApplicationAnswer::awaitAnswer(clock_, accessibility, capture.element,
                                                                 ApplicationAnswer::patience, nullptr);
    if (answers) {
        held = co_await heldNow();
    }
    if (held && *held != capture.text) {
        // This entry is not pushed to the store. It only gives the undo code the text to look for
        // and the text to put back.
        const UndoEntry written(capture.text, *held, capture, clock_.wallNow(), run.codeRewrite,
                                UndoEntry::Origin::legacy);
        std::exception_ptr failure;
        try {
            co_await undoThroughAccessibility(written, capture.element, capture.app);
        } catch (...) {
            failure = std::current_exception();
        }
        // The second read needs `co_await`, which C++ does not allow inside a catch block, so the
        // exception is carried out of it first. After a failed undo the earlier reading no longer
        // holds.
        if (failure) {
            qCWarning(Log::app).noquote()
                << QStringLiteral("Taking back a write the application did not answer failed: %1")
                       .arg(userMessage(failure));
            held = co_await heldNow();
        } else {
            held = capture.text;
        }
    }
    // An empty `held` compares unequal to any text, so an unreadable field goes on to the
    // recording below.
    if (held == capture.text) {
        qCInfo(Log::app) << "The application did not answer; the field reads as before";
        if (!endsQuietly()) {
            handle(TextAccessError(Case::unanswered), run.anchor);
        }
        co_return;
    }
    // The field holds some of the fix, or cannot be read: what was written stays undoable.
    if (const QString landed = held.value_or(diff.appliedText); landed != capture.text) {
        recordWrite(run, capture.text, landed, capture);
    }
    if (!endsQuietly()) {
        showMessage(QStringLiteral("This app didn't respond. Check the field."), warningSymbol, run.anchor,
                    2.5);
    }
}

void FixCoordinator::recordWrite(FixRun& run, const QString& original, const QString& result,
                                 const TextCapture& capture) {
    // Tells `performFix` that the selection was used up by a write, so `endWithoutWrite` is not
    // called.
    run.wrote = true;
    run.latency->mark(FixLatency::Stage::written);
    undoStore_.push(
        UndoEntry(original, result, capture, clock_.wallNow(), run.codeRewrite, UndoEntry::Origin::legacy));
    if (isRewrite(run.effectiveAction, RewriteInstruction::Kind::translate)) {
        settings_.noteTranslation(run.effectiveAction->rewriteInstruction()->language());
    }
}

Task<void> FixCoordinator::recordLanded(FixRun& run, const TextCapture& capture, qsizetype at,
                                        AXTextProvider::Offsets offsets, const QString& result) {
    // The lambda uses references to this frame, which stays alive until the call has been awaited.
    // If none of the result is found, nothing is recorded and `run.wrote` stays false.
    const std::optional<QString> landed = co_await accessibilityCall(ax_.platform().accessibility, [&] {
        return LandedWrite::find(capture.element, at, offsets, capture.text, result);
    });
    if (landed) {
        recordWrite(run, capture.text, *landed, capture);
    }
}

Task<void> FixCoordinator::writeToEnd(FixRun& run, const TextCapture& capture, qsizetype at,
                                      AXTextProvider::Offsets offsets, const QString& result,
                                      bool recordsLanded, std::function<Task<void>()> write) {
    // The exception is kept until the handler has been left, because `recordLanded` has to be
    // awaited. It is then rethrown, so callers skip their success steps and the error reaches
    // `handleFixError`.
    std::exception_ptr failure;
    try {
        co_await runToEnd(std::move(write));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Must come before the rethrow: afterwards the place and text of the write are no longer
        // at hand, and what landed would have no undo entry.
        if (recordsLanded) {
            co_await recordLanded(run, capture, at, offsets, result);
        }
        std::rethrow_exception(failure);
    }
}

Task<std::optional<qsizetype>> FixCoordinator::collapsedCaret(const AXElement& element) {
    const std::optional<TextRange> selection = co_await accessibilityCall(
        ax_.platform().accessibility, [&element] { return AX::selectedTextRange(element); });
    // A range at 5 with length 0 gives 5; at 5 with length 3 it gives nothing, and neither does an
    // element without a range.
    if (selection && selection->length == 0) {
        co_return selection->location;
    }
    co_return std::nullopt;
}

// Asks about the task it is called in, so it has a meaning only inside the fix task. A write runs
// to its end despite a cancellation, which is why callers ask again after it.
bool FixCoordinator::endsQuietly() {
    if (!isCancelled()) {
        return false;
    }
    hud_.hide();
    return true;
}

void FixCoordinator::finishWrite(FixRun& run, const QString& original, const QString& result,
                                 const TextCapture& capture, bool spellingOnly) {
    // Comes first so that a fix cancelled during its write can still be undone.
    recordWrite(run, original, result, capture);
    if (endsQuietly()) {
        return;
    }
    if (spellingOnly) {
        const SpellingOnlyMessage message = SpellingOnlyMessage::forChoice(settings_.providerChoice.value());
        showMessage(message.text, message.symbol, run.anchor, message.seconds);
    } else {
        showMessage(run.effectiveAction ? run.effectiveAction->completionMessage() : QStringLiteral("Fixed"),
                    fixedSymbol, run.anchor, 1.0);
    }
}

void FixCoordinator::showRefusal(std::optional<QRectF> anchor, bool hasAction) {
    showMessage(hasAction ? QStringLiteral("Couldn't complete this request")
                          : QStringLiteral("Couldn't fix this one"),
                QStringLiteral("hand.raised"), anchor, 1.6);
}

void FixCoordinator::handleFixError(std::exception_ptr error, std::optional<QRectF> anchor, bool hasAction) {
    // A cancelled fix ends quietly, whatever its last step threw on the way out (a write stopped
    // while it verified reports that it could not verify).
    if (endsQuietly()) {
        return;
    }
    try {
        // Rethrown to sort the error by type; the last handler takes whatever the specific ones
        // did not match.
        std::rethrow_exception(error);
    } catch (const TextAccessError& textAccess) {
        handle(textAccess, anchor);
    } catch (const ProviderError& provider) {
        if (provider.kind() == ProviderError::Kind::missingAPIKey) {
            // The working message is removed because the callback takes the place of a message
            // here.
            hud_.hide();
            if (onNeedsAPIKey) {
                onNeedsAPIKey();
            }
        } else if (provider.kind() == ProviderError::Kind::refused) {
            // The managed connection may end a refusal with this error instead of an outcome.
            showRefusal(anchor, hasAction);
        } else {
            handleOtherError(provider.errorDescription(), anchor);
        }
    } catch (const TimeoutError&) {
        qCWarning(Log::app) << "Fix timed out";
        showMessage(QStringLiteral("Timed out. Text left unchanged."), QStringLiteral("clock"), anchor, 1.6);
    } catch (const CancellationError&) {
        // Reached when a step such as the request was cancelled although the fix task itself was
        // not.
        hud_.hide();
    } catch (...) {
        handleOtherError(userMessage(error), anchor);
    }
}

// Errors without a message of their own kind end here, logged and shown with the same text.
void FixCoordinator::handleOtherError(const QString& message, std::optional<QRectF> anchor) {
    qCWarning(Log::app).noquote() << QStringLiteral("Fix failed: %1").arg(message);
    showMessage(message, warningSymbol, anchor, 2.5);
}

void FixCoordinator::handle(const TextAccessError& error, std::optional<QRectF> anchor) {
    switch (error.errorCase()) {
    case Case::emptyText:
        showMessage(nothingToFix, checkmark, anchor, 1.6);
        return;
    case Case::secureField:
        showMessage(QStringLiteral("Password fields are off limits"), QStringLiteral("lock"), anchor, 1.6);
        return;
    case Case::notTrusted:
        // Trust was present when `runFix` looked, but it can be withdrawn while the fix is under
        // way; the user is then led to onboarding as at the start.
        hud_.hide();
        if (onNeedsOnboarding) {
            onNeedsOnboarding();
        }
        return;
    default:
        // The remaining cases show the error's own description.
        qCInfo(Log::app).noquote() << QStringLiteral("Text access: %1").arg(error.errorDescription());
        showMessage(error.errorDescription(), warningSymbol, anchor, 2.2);
        return;
    }
}

} // namespace tazel
