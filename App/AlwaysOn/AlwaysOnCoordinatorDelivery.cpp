// A correction's way into the field: kept for the next pause, offered in the pill, or written under
// the typing guard with its undo entry and confirmation; and how an editor that cannot take
// automatic writes is found out.

#include "App/AlwaysOn/AlwaysOnCoordinator.h"

#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/ErrorMessage.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Support/ScreenGeometry.h"
#include "TazelKit/TextAccess/AXAttributes.h"

namespace tazel {

// Tells whether the text a correction was made for is still in place with the caret past it. Any
// selection fails, as does a caret inside the segment: for a segment at 10 of length 5 the caret
// must be at 15 or later. The text is read again from the element and compared whole, so an edit
// inside the segment also fails. The cheap caret tests come first.
bool AlwaysOnCoordinator::segmentStands(const TextSegment& segment, const AXElement& element) const {
    const std::optional<TextRange> selection = AX::selectedTextRange(element);
    return selection && selection->length == 0 &&
           selection->location >= segment.range.location + segment.range.length &&
           AXTextProvider::string(segment.range, element) == segment.text;
}

// Both halves are needed: the session must still accept the token, and the correction's element
// and application must still be the current ones. apply asks this before it starts and again
// through shouldContinue while the write runs.
bool AlwaysOnCoordinator::permitsWrite(const Correction& correction) const {
    return session_.permitsWrite(correction.token) && isCurrent(correction.element, correction.app);
}

// Falls back to separate position and size attributes for elements that do not answer AXFrame. No
// value means there is nothing to place a pill against, and callers then show none.
std::optional<QRectF> AlwaysOnCoordinator::anchorRect(const AXElement& element) const {
    std::optional<QRectF> frame = AX::attributeIfPresent<QRectF>(element, QStringLiteral("AXFrame"));
    if (!frame) {
        const auto position = AX::attributeIfPresent<AXAttributeValue>(element, QStringLiteral("AXPosition"));
        const auto size = AX::attributeIfPresent<AXAttributeValue>(element, QStringLiteral("AXSize"));
        if (position && size && position->point() && size->size()) {
            frame = QRectF(*position->point(), *size->size());
        }
    }
    // Written as a negated "greater than" so that a width or height that is not a number is
    // refused along with zero and negative ones.
    if (!frame || !(frame->width() > 0) || !(frame->height() > 0)) {
        return std::nullopt;
    }
    return ScreenGeometry::cocoaRect(*frame, platform_.screens);
}

// Chooses between keeping, offering and writing a correction. It takes a Life and not `this`,
// because the coordinator may be gone by the time the task runs. A correction whose text no longer
// stands, or that arrives while other work is busy, is dropped without being kept.
Task<void> AlwaysOnCoordinator::deliver(Life life, Correction correction) {
    AlwaysOnCoordinator* self = alive(life);
    if (!self || !self->session_.contains(correction.token) ||
        !self->isCurrent(correction.element, correction.app) || self->activity_.isBusy ||
        !self->segmentStands(correction.segment, correction.element)) {
        co_return;
    }
    const InlineEditSession& session = self->session_;
    // The user typed on since the pause: the next pause delivers it.
    if (!session.isIdle() ||
        (correction.segment.mayBeUnfinished && session.token().revision != correction.token.revision &&
         !self->lastIdleWasLong_)) {
        self->pendingCorrection_ = std::move(correction);
        co_return;
    }
    // The session may have moved to a later revision while the check ran. The text was just
    // confirmed to stand, so the correction takes the current token, and later permission checks
    // judge it by the present state of the session.
    correction.token = session.token();
    if (self->settings_.alwaysOnMode.value() == AlwaysOnMode::suggest ||
        self->autoWriteUnsupportedApps_.contains(bundleIDOf(correction.app))) {
        self->offerPill(correction);
        co_return;
    }
    // The false marks a write nobody asked for: it gets no paste fallback, and its failure may
    // retire automatic writes for the application.
    co_await apply(life, std::move(correction), false);
}

// Without an anchor the correction is dropped silently. Otherwise the pill's callback keeps its
// own copy of the correction, and accepting it runs apply as a deliberate write.
void AlwaysOnCoordinator::offerPill(const Correction& correction) {
    const std::optional<QRectF> anchor = anchorRect(correction.element);
    if (!anchor) {
        return;
    }
    pill_.show(*anchor, correction.segment.text, correction.result, pillSeconds, [life = life(), correction] {
        if (AlwaysOnCoordinator* self = alive(life)) {
            // Finished handles are cleared out before each new one is added, so the list does not
            // grow with every accepted pill.
            std::erase_if(self->tasks_, [](const AnyTaskHandle& task) { return task.isFinished(); });
            self->tasks_.push_back(
                spawn([life, correction]() -> Task<void> { co_await apply(life, correction, true); }));
        }
    });
}

// Raises every flag before the first character is written, so that the watcher and other
// deliveries see a write under way. Each call must be matched by endWrite, or deliver and apply
// would refuse all later corrections as busy.
void AlwaysOnCoordinator::beginWrite() {
    writing_ = true;
    activity_.isBusy = true;
    watcher_.isApplyingEdit = true;
    typingGuard_.begin();
}

// Undoes beginWrite in reverse order. The watcher hears of the finished edit while its
// isApplyingEdit flag is still set.
void AlwaysOnCoordinator::endWrite() {
    typingGuard_.end();
    watcher_.didApplyEdit();
    watcher_.isApplyingEdit = false;
    activity_.isBusy = false;
    writing_ = false;
}

// Repeats the checks of deliver because a pill may be accepted seconds after it was offered, when
// the text, field or session has changed. From beginWrite on, the paths lead to endWrite unless
// the coordinator itself is gone.
Task<void> AlwaysOnCoordinator::apply(Life life, Correction correction, bool deliberate) {
    AlwaysOnCoordinator* self = alive(life);
    if (!self || self->activity_.isBusy || !self->permitsWrite(correction) ||
        !self->segmentStands(correction.segment, correction.element)) {
        co_return;
    }
    const std::optional<TextRange> selection = AX::selectedTextRange(correction.element);
    // A shared copy keeps the provider alive through the awaited write even if the coordinator is
    // destroyed meanwhile.
    const std::shared_ptr<AXTextProvider> ax = self->ax_;
    const std::optional<qsizetype> caret =
        selection ? std::optional<qsizetype>(selection->location) : std::nullopt;
    // Named, as every argument of an awaited call here: this compiler destroys such temporaries twice.
    WriteOptions options{.shouldContinue =
                             [life, correction] {
                                 // Looked up afresh at each call, so a write stops being permitted
                                 // as soon as the coordinator goes away or the session or focus
                                 // moves on.
                                 const AlwaysOnCoordinator* self = alive(life);
                                 return self && self->permitsWrite(correction);
                             },
                         .allowPasteFallback = deliberate};
    self->beginWrite();
    std::optional<AXTextProvider::DiffApplication> diff;
    std::exception_ptr failure;
    // The exception is held and not allowed to escape, since leaving here would skip endWrite and
    // leave the busy flags set.
    try {
        diff = co_await ax->applyDiff(correction.segment.text, correction.result,
                                      correction.segment.range.location, correction.element,
                                      correction.app->processIdentifier(), caret, std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    // The earlier pointer may dangle after the await, so it is fetched again before any member is
    // touched.
    self = alive(life);
    if (!self) {
        co_return;
    }
    // A write that changed anything counts as applied, even a partial one, because the field now
    // differs and needs an undo entry. With nothing applied and no exception, only endWrite
    // follows.
    if (diff && diff->applied > 0) {
        self->applied(correction, *diff);
    } else if (failure) {
        self->applyFailed(failure, correction, deliberate);
    }
    self->endWrite();
}

// Records the write first and judges it afterwards: the time, the revert record and the undo entry
// are kept even for a partial write, while marking clean and confirming need a completed one that
// is still permitted.
void AlwaysOnCoordinator::applied(const Correction& correction, const AXTextProvider::DiffApplication& diff) {
    const TextSegment& segment = correction.segment;
    lastWriteAt_ = now();
    lastApplied_ = AppliedRecord{segment.range.location, segment.text, diff.appliedText, now()};
    undoStore_.push(UndoEntry(
        segment.text, diff.appliedText,
        TextCapture{segment.text, true, segment.range, correction.element, correction.app, TextPath::ax},
        clock_.wallNow(), false, UndoEntry::Origin::legacy));
    if (!diff.completed || !permitsWrite(correction)) {
        return;
    }
    if (correction.markCleanAfterApply) {
        // The remembered segment must describe the text now in the field, so its length follows
        // the correction: replacing 3 characters by 4 at location 10 gives the range 10 to 14.
        TextSegment written = segment;
        written.text = diff.appliedText;
        written.range.length = diff.appliedText.size();
        // Stored under both values of the flag, so the written text is known as unchanged whether
        // it is next seen as finished or not.
        for (const bool unfinished : {true, false}) {
            written.mayBeUnfinished = unfinished;
            remember(written, FixOutcome::unchanged());
        }
        if (const auto value =
                AX::attributeIfPresent<QString>(correction.element, QStringLiteral("AXValue"))) {
            // The loop leaves the flag false. The segment's own value is put back because
            // AlwaysOnFieldState::markClean passes over segments that may be unfinished.
            written.mayBeUnfinished = segment.mayBeUnfinished;
            markClean(written, *value);
        }
    }
    if (!settings_.showHUD.value() || !settings_.showCorrectionReview.value()) {
        return;
    }
    if (const std::optional<QRectF> anchor = anchorRect(correction.element)) {
        pill_.showConfirmation(*anchor, segment.text, diff.appliedText, [life = life(), correction] {
            AlwaysOnCoordinator* self = alive(life);
            if (self && self->permitsWrite(correction)) {
                // Cleared before the undo runs; otherwise noteRevertedWrite would see the original
                // text return and blame the editor for the user's own undo.
                self->lastApplied_.reset();
                if (self->onUndo) {
                    self->onUndo();
                }
            }
        });
    }
}

// Only an automatic write that failed with an error that retires such writes goes past the early
// returns. The application then joins the set that deliver consults, and this correction is
// offered in the pill instead.
void AlwaysOnCoordinator::applyFailed(std::exception_ptr error, const Correction& correction,
                                      bool deliberate) {
    qCInfo(Log::focus, "Always-on apply skipped: %s", qUtf8Printable(errorMessage(error)));
    if (deliberate) {
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const TextAccessError& textAccess) {
        if (!textAccess.retiresAutomaticWrites()) {
            return;
        }
    } catch (...) {
        return;
    }
    const QString bundleID = bundleIDOf(correction.app);
    autoWriteUnsupportedApps_.insert(bundleID);
    qCInfo(Log::focus, "Automatic writes retired for %s this session", qUtf8Printable(bundleID));
    if (session_.contains(correction.token) && isCurrent(correction.element, correction.app) &&
        segmentStands(correction.segment, correction.element)) {
        Correction offered = correction;
        // The offer needs the session's current token, as in deliver, because typing may have
        // moved the revision on during the failed write.
        offered.token = session_.token();
        offerPill(offered);
    }
}

// Recognises an editor that accepted a write and then put the old text back. Text that reads
// neither the original nor the correction leaves the record in place, so a later call within the
// window can still find a revert.
void AlwaysOnCoordinator::noteRevertedWrite(const QString& text, const AppRef& app) {
    if (!lastApplied_) {
        return;
    }
    if (now() - lastApplied_->at >= revertWindow) {
        lastApplied_.reset();
        return;
    }
    const AppliedRecord& record = *lastApplied_;
    // The bounds are tested before the slice is compared: a stretch of 5 at location 10 needs a
    // text of at least 15.
    const auto reads = [&](const QString& stretch) {
        return record.location >= 0 && record.location + stretch.size() <= text.size() &&
               QStringView(text).mid(record.location, stretch.size()) == stretch;
    };
    // A correction that only appended (a closing quote) still holds the original after it: only
    // text that no longer reads the written correction is a revert.
    if (!reads(record.original) || reads(record.applied)) {
        return;
    }
    // Cleared so that one revert is counted once.
    lastApplied_.reset();
    const QString bundleID = bundleIDOf(app);
    autoWriteUnsupportedApps_.insert(bundleID);
    qCInfo(Log::focus, "Editor in %s reverted an automatic edit; offering the Fix pill there instead",
           qUtf8Printable(bundleID));
}

} // namespace tazel
