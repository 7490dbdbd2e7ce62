// What a typing pause starts: the shortcut's prepared request, or a check of the stretch before
// the caret and its end.

#include "App/AlwaysOn/AlwaysOnCoordinator.h"

#include "TazelKit/Engine/Fix/FixEngineError.h"
#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Engine/LocalTools/InlineAction.h"
#include "TazelKit/Engine/Text/CodeProtection.h"
#include "TazelKit/Engine/Text/TextSegmenter.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/ErrorMessage.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"

namespace tazel {

namespace {

// What the log may say of an outcome: the start of its textual form, never the field's text.
QString outcomeSummary(const FixOutcome& outcome) {
    // No branch reads the outcome's text, which keeps what the user wrote out of the log.
    switch (outcome.kind()) {
    case FixOutcome::Kind::changed:
        return QStringLiteral("changed(\"");
    case FixOutcome::Kind::spellingOnly:
        // Cut to nine characters, the length of the changed form: the log shows "spellingO".
        return QStringLiteral("spellingOnly(\"").left(9);
    case FixOutcome::Kind::unchanged:
        return QStringLiteral("unchanged");
    case FixOutcome::Kind::refused:
        return QStringLiteral("refused");
    }
    return {};
}

// The caret is an offset into `value`, but the two come from separate reads and nothing here
// checks that it lies inside. prepareShortcut() does so itself.
struct FieldText {
    QString value;
    TextRange selection;
};

// The field's text and collapsed caret, when it is a plain text field that may be written: not a
// password field, its selected text settable, its value readable, its selection empty.
std::optional<FieldText> writableFieldText(const AXElement& element) {
    // Tested before the value is read, so a password never enters this code.
    if (AXTextProvider::isSecureField(element) ||
        !AX::isSettable(element, QStringLiteral("AXSelectedText"))) {
        return std::nullopt;
    }
    const std::optional<QString> value = AX::attributeIfPresent<QString>(element, QStringLiteral("AXValue"));
    const std::optional<TextRange> selection = AX::selectedTextRange(element);
    if (!value || !selection || selection->length != 0) {
        return std::nullopt;
    }
    return FieldText{*value, *selection};
}

} // namespace

// ---- Preparing the shortcut ----

void AlwaysOnCoordinator::prepareShortcut(const AXElement& element, const AppRef& app) {
    // Sends the whole field ahead of time and shows nothing. The outcome stays in `requests_`, the
    // only link to the shortcut. With always-on set this does nothing, as textIdle() then handles
    // the pauses.
    if (!settings_.prepareShortcut.value() || settings_.alwaysOn.value() || settings_.isPaused.value() ||
        activity_.isBusy || !app) {
        return;
    }
    const AppRef frontmost = platform_.workspace.frontmostApplication();
    if (!frontmost || frontmost->processIdentifier() != app->processIdentifier()) {
        return;
    }
    try {
        if (!sameElement(ax_->focusedElement(app), element)) {
            // isCurrent() would refuse here because it demands always-on, hence these separate
            // tests of the front application and the focused element.
            return;
        }
    } catch (const TextAccessError&) {
        return;
    }
    const std::optional<FieldText> field = writableFieldText(element);
    if (!field) {
        return;
    }
    const QString& text = field->value;
    const qsizetype caret = field->selection.location;
    // Only text of 5 to 800 characters with the caret at its end qualifies; white space may follow
    // the caret. "Hello" with the caret after the o passes, with the caret after the l it does
    // not, and "Hey" is too short. Text that parses as an inline action is left alone.
    if (text.size() < minimumPreparationLength || text.size() > maximumSegmentLength || caret < 0 ||
        caret > text.size() || !text.mid(caret).trimmed().isEmpty() || InlineAction::parse(text)) {
        return;
    }
    const std::optional<QString> bundleID = app->bundleIdentifier();
    const AppPolicy policy = policies_.policy(bundleID.value_or(QString()));
    if (policy != AppPolicy::auto_ && policy != AppPolicy::ax) {
        return;
    }
    // Must precede allowRequest(), which charges the budget of the field held in `field_`.
    watch(element);
    if (!allowRequest()) {
        return;
    }
    preparation_.cancel();
    const WritingMode mode = settings_.writingModes.mode(bundleID);
    const std::optional<InlineAction> action = mode.action().inlineAction(text);
    // The text counts as finished and inline actions are allowed, the reverse of the permission
    // that runCheck() gives.
    const FixContext request = context(bundleID.value_or(QStringLiteral("unknown")), mode, false, true);
    // The scheduler keeps the outcome, where the manual fix finds it; the task itself drops it.
    preparation_ = spawn([requests = requests_, text, request, action,
                          configuration = settings_.requestConfiguration()]() -> Task<void> {
        // A failure or cancellation only means that nothing is ready in advance, so it is
        // swallowed and the user hears nothing.
        try {
            co_await requests->fix(text, request, action, configuration,
                                   FixRequestScheduler::Priority::background);
        } catch (...) {
        }
    });
}

// ---- A check at a typing pause ----

void AlwaysOnCoordinator::textIdle(const AXElement& element, const AppRef& app, IdleStage stage) {
    // Reached from the watcher and again from finishCheck(), so everything is tested anew each
    // time. Work that costs nothing comes first: a pending correction, then the cache, and only
    // then a budgeted request. Exits that start nothing retire the early status, unless a running
    // check or a later pause still needs it.
    if (!session_.isIdle() || activity_.isBusy || !isCurrent(element, app)) {
        retireEarlyStatus();
        return;
    }
    // A correction already made is delivered before any new check; a stale one is dropped and the
    // pause goes on.
    if (pendingCorrection_ && deliverPending(element, app, stage)) {
        return;
    }
    if (inFlight_) {
        // One slot, so a newer pause replaces an older one. finishCheck() takes it up when the
        // running check ends.
        pendingRecheck_ = Pause{element, app, stage};
        return;
    }
    // The coordinator's own write can look like an edit by the user. With a write at 10.0 s, a
    // pause at 10.3 s is still ignored and one at 10.4 s is handled.
    if (lastWriteAt_ && now() - *lastWriteAt_ <= ownWriteQuietPeriod) {
        retireEarlyStatus();
        return;
    }
    const std::optional<FieldText> field = writableFieldText(element);
    if (!field) {
        retireEarlyStatus();
        return;
    }
    const QString& text = field->value;
    const qsizetype caret = field->selection.location;
    watch(element);
    // Comes before the segment is chosen, since an edit inside checked text changes `cleanUpTo`,
    // where the segmenter starts.
    if (const std::optional<qsizetype> start = field_->restartIfEdited(text, caret)) {
        qCDebug(Log::focus, "Checked text edited; rechecking from paragraph start %lld", qint64(*start));
    }
    noteRevertedWrite(text, app);

    // Both stages begin at the clean mark and take at most 800 characters; the long one adds the
    // sentence still being written.
    const std::optional<TextSegment> segment =
        TextSegmenter::segment(text, caret,
                               stage == IdleStage::short_ ? TextSegmenter::Mode::completeSentences
                                                          : TextSegmenter::Mode::includeFragment,
                               field_->cleanUpTo, maximumSegmentLength);
    if (!segment) {
        // After a short pause the status stays, because the long pause may yet take the unfinished
        // sentence. After a long one nothing more is due.
        if (stage == IdleStage::long_) {
            retireEarlyStatus();
        }
        return;
    }
    if (settings_.writingModes.mode(app->bundleIdentifier()) == WritingMode::code &&
        !(CodeProtection::hasProse(segment->text) && CodeProtection::isBoundarySafe(segment->range, text))) {
        // Marked clean without a request, so that the following pauses do not examine the same
        // code again.
        markClean(*segment, text);
        retireEarlyStatus();
        return;
    }
    if (const std::optional<FixOutcome> outcome = cached(*segment)) {
        switch (outcome->kind()) {
        case FixOutcome::Kind::changed:
        case FixOutcome::Kind::spellingOnly:
            // The current token is used, as the old outcome is now meant for this pause. The last
            // value is true only for a full change; a spelling-only outcome does not ask for the
            // clean mark after it is applied.
            deliverLater(Correction{outcome->text(), *segment, element, app, session_.token(),
                                    outcome->kind() == FixOutcome::Kind::changed});
            break;
        case FixOutcome::Kind::unchanged:
        case FixOutcome::Kind::refused:
            markClean(*segment, text);
            break;
        }
        retireEarlyStatus();
        return;
    }
    if (!allowRequest()) {
        retireEarlyStatus();
        return;
    }
    startCheck(*segment, element, app, stage);
}

// Handles the correction kept for this pause; true when the pause is used up by it.
bool AlwaysOnCoordinator::deliverPending(const AXElement& element, const AppRef& app, IdleStage stage) {
    // The unfinished sentence may still grow, so its correction waits for the long pause.
    // Returning true keeps this short pause from starting another check.
    if (pendingCorrection_->segment.mayBeUnfinished && stage == IdleStage::short_) {
        return true;
    }
    // The caller makes sure that one is pending. It is taken out before the tests, so a correction
    // that fails them is gone for good and cannot return at a later pause.
    Correction correction = *std::exchange(pendingCorrection_, std::nullopt);
    // Only the context is compared, not the whole token, so that typing since the check does not
    // by itself rule the correction out. The segment must still stand in the field.
    if (correction.token.context != session_.token().context ||
        !segmentStands(correction.segment, correction.element)) {
        return false;
    }
    correction.element = element;
    correction.app = app;
    deliverLater(std::move(correction));
    retireEarlyStatus();
    return true;
}

void AlwaysOnCoordinator::deliverLater(Correction correction) {
    // Finished handles are cleared before one is added, so the list does not grow with each
    // delivery.
    std::erase_if(tasks_, [](const AnyTaskHandle& task) { return task.isFinished(); });
    tasks_.push_back(spawn([life = life(), correction = std::move(correction)]() -> Task<void> {
        co_await deliver(life, correction);
    }));
}

void AlwaysOnCoordinator::startCheck(const TextSegment& segment, const AXElement& element, const AppRef& app,
                                     IdleStage stage) {
    // Set before the task is spawned, so that a pause arriving before its first step is queued and
    // does not start a second check.
    inFlight_ = true;
    const qint64 generation = showEarlyStatus(QStringLiteral("Checking\u2026"), element);
    const QString bundleID = app->bundleIdentifier().value_or(QStringLiteral("unknown"));
    if (onCheckingChanged) {
        onCheckingChanged(true);
    }
    // A replaced check is not cancelled: it is the one that has just ended and started this one.
    backgroundCheck_ = spawn(
        [life = life(), run = CheckRun{generation, segment, session_.token(), element, app, stage, bundleID,
                                       now()}]() -> Task<void> { co_await runCheck(life, run); });
}

// Static, with its parameters by value: they live in the coroutine's frame and outlast the
// coordinator. What the request needs is copied out before the first wait, and `self` is fetched
// again after each one.
Task<void> AlwaysOnCoordinator::runCheck(Life life, CheckRun run) {
    AlwaysOnCoordinator* self = alive(life);
    if (!self) {
        co_return;
    }
    const std::shared_ptr<FixRequestScheduler> requests = self->requests_;
    const FixContext request = self->context(run.bundleID, self->settings_.writingModes.mode(run.bundleID),
                                             run.segment.mayBeUnfinished, false);
    const QString configuration = self->settings_.requestConfiguration();
    std::optional<FixOutcome> outcome;
    std::exception_ptr failure;
    try {
        // The request is a task of its own, which the check's cancellation reaches.
        const TaskHandle<FixOutcome> fix =
            spawn([requests, text = run.segment.text, request, configuration]() -> Task<FixOutcome> {
                const std::optional<InlineAction> noAction;
                co_return co_await requests->fix(text, request, noAction, configuration,
                                                 FixRequestScheduler::Priority::background);
            });
        // Lets isRequesting() and the destructor reach the request. The handler below covers the
        // other route, a cancelled `backgroundCheck_`.
        self->request_ = fix;
        const CancellationHandler forwardCancellation([fix] { fix.cancel(); });
        outcome = co_await fix;
        // A request can still succeed after its check was cancelled. This throws then, and the
        // catch below discards the outcome, so it is neither cached nor delivered.
        checkCancellation();
    } catch (...) {
        outcome.reset();
        failure = std::current_exception();
    }
    self = alive(life);
    if (!self) {
        co_return;
    }
    if (outcome) {
        // Remembered before the session is tested: even if the user has moved on, the same text at
        // a later pause is answered from the cache.
        self->remember(run.segment, *outcome);
        qCInfo(Log::focus, "Check finished in %.2fs: %s", secondsFromDuration(self->now() - run.startedAt),
               qUtf8Printable(outcomeSummary(*outcome)));
        if (self->session_.contains(run.token) && self->isCurrent(run.element, run.app)) {
            switch (outcome->kind()) {
            case FixOutcome::Kind::changed:
            case FixOutcome::Kind::spellingOnly: {
                // Named: a temporary in an awaited call would be destroyed twice by this compiler.
                const Correction correction{outcome->text(), run.segment,
                                            run.element,     run.app,
                                            run.token,       outcome->kind() == FixOutcome::Kind::changed};
                co_await deliver(life, correction);
            } break;
            case FixOutcome::Kind::unchanged:
            case FixOutcome::Kind::refused:
                // Stricter than the test above. A correction can wait for the next pause, but a
                // clean mark describes the field as it is now, so the segment must stand and the
                // value is read again.
                if (self->session_.permitsWrite(run.token) && self->segmentStands(run.segment, run.element)) {
                    if (const auto value =
                            AX::attributeIfPresent<QString>(run.element, QStringLiteral("AXValue"))) {
                        self->markClean(run.segment, *value);
                    }
                }
                break;
            }
        }
    } else {
        self->checkFailed(failure, run);
    }
    if ((self = alive(life))) {
        // Runs after the delivery has been awaited, so `inFlight_` covers that too. The
        // coordinator may have gone during the wait.
        self->finishCheck(run);
    }
}

void AlwaysOnCoordinator::checkFailed(std::exception_ptr error, const CheckRun& run) {
    // An invalidated check, such as one cancelled by a focus change, ends here without a log line
    // or a message.
    if (!session_.contains(run.token)) {
        return;
    }
    bool rejectedKey = false;
    try {
        std::rethrow_exception(error);
    } catch (const FixEngineError&) {
        // Cached as unchanged so that the same text is not sent again at each pause. Provider
        // errors are not cached, and a later pause may try once more.
        remember(run.segment, FixOutcome::unchanged());
    } catch (const ProviderError& provider) {
        // HTTP 401 means that the credentials were refused; other statuses leave always-on as it
        // is.
        rejectedKey = provider.kind() == ProviderError::Kind::http && provider.status() == 401;
    } catch (...) {
    }
    qCWarning(Log::focus, "Always-on check failed: %s", qUtf8Printable(errorMessage(error)));
    if (rejectedKey) {
        // The subscription to this setting then calls setEnabled(), which withdraws what is shown.
        // The message therefore goes to `hud_` and not to the early status.
        settings_.alwaysOn.set(false);
    }
    if (rejectedKey && settings_.showHUD.value()) {
        hud_.showMessage(QStringLiteral("API key rejected. Always-on turned off."),
                         QStringLiteral("key.slash"), std::nullopt, rejectedKeySeconds);
    }
}

// Clearing the flag comes first: the calls to textIdle() below would otherwise only queue their
// pause again.
void AlwaysOnCoordinator::finishCheck(const CheckRun& run) {
    inFlight_ = false;
    if (statusGeneration_ == run.generation) {
        retireEarlyStatus();
    }
    if (onCheckingChanged) {
        onCheckingChanged(false);
    }
    if (pendingRecheck_) {
        // Emptied before the call, because textIdle() may store a new pause in the same place.
        const Pause pause = *std::exchange(pendingRecheck_, std::nullopt);
        textIdle(pause.element, pause.app, pause.stage);
    } else if (run.segment.truncated && session_.contains(run.token) && session_.isIdle()) {
        // A cut segment leaves text unchecked, so the same pause goes round again. At 800
        // characters a time, 2000 need at least three checks, each subject to the budget, and
        // typing ends the chain.
        textIdle(run.element, run.app, run.stage);
    }
}

} // namespace tazel
