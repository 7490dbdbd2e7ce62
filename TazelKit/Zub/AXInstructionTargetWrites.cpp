/*
 * Writes results into the captured field and records what landed for undo. `apply` enters the
 * typing guard, calls `restore` to bring the field back into focus, then replaces one range or,
 * for a field in value coordinates, passes on to `applyMapped`, which writes a diff.
 * `applyAutomatic` writes a diff too, but skips `restore`. Once a write has started, success and
 * failure both end in `finishWrite`, which stops the target, so a target serves one write at most.
 * Errors are held until the undo entry is stored and the guard is left, then thrown again.
 */
#include "Platform/Workspace.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/LandedWrite.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "TazelKit/Zub/AXInstructionTarget.h"

#include <chrono>
#include <exception>
#include <functional>
#include <utility>

namespace tazel {

namespace {

constexpr int focusLooks = 10;
constexpr auto focusLookInterval = std::chrono::milliseconds(20);

// Used here for refusals before the text provider is asked to write, so the field's text is still
// untouched by this target.
TextAccessError textChanged() {
    return TextAccessError(TextAccessError::Case::textChanged);
}

// Used here after the provider returned without an error, but the outcome falls short of what was
// asked.
TextAccessError writeVerificationFailed() {
    return TextAccessError(TextAccessError::Case::writeVerificationFailed);
}

std::optional<QString> readValue(const AXElement& element) {
    return AX::attributeIfPresent<QString>(element, QStringLiteral("AXValue"));
}

} // namespace

bool AXInstructionTarget::frontmostIsCaptured() const {
    const AppRef front = platform_.workspace.frontmostApplication();
    return front && front->processIdentifier() == app_->processIdentifier();
}

// The offsets must be of the kind the diff was written with, or the search would look at the wrong
// positions. When nothing landed, no entry is pushed, so undo does not offer an empty step.
void AXInstructionTarget::pushLanded(const QString& text, UndoStore& undo, UndoEntry::Origin origin) const {
    const AXTextProvider::Offsets offsets =
        valueCoordinates_ ? AXTextProvider::Offsets::value : AXTextProvider::Offsets::rangeText;
    if (const std::optional<QString> landed =
            LandedWrite::find(element_, 0, offsets, snapshot_.text(), text)) {
        undo.push(UndoEntry(snapshot_.text(), *landed, wholeFieldCapture(), clock_.wallNow(), true, origin));
    }
}

// In value coordinates no range is given, because a length counted in the value does not match the
// range text. Otherwise a text of 12 units gives {0, 12}.
TextCapture AXInstructionTarget::wholeFieldCapture() const {
    std::optional<TextRange> range;
    if (!valueCoordinates_) {
        range = TextRange{0, snapshot_.text().size()};
    }
    return TextCapture{snapshot_.text(), !valueCoordinates_, range, element_, app_, TextPath::ax};
}

// Sets `invalidated_` through `stop`, so callers must read that flag before this call.
// `applyMapped` passes false, since `apply` entered the guard and leaves it itself.
void AXInstructionTarget::finishWrite(bool guarded) {
    writing_ = false;
    stop();
    if (guarded) {
        guardian_.end();
    }
}

Task<void> AXInstructionTarget::restore() {
    if (!validate()) {
        throw textChanged();
    }
    // Activation may take effect later than this call returns, which is why the loop below polls
    // for the focus.
    app_->activate();
    AX::setAttribute(element_, QStringLiteral("AXFocused"), AXAttributeValue(true));
    // Some fields select all their text when given the focus (a GTK entry does): put the captured
    // selection back before the field is compared with the capture.
    if (readValue(element_) == snapshot_.text() && AX::selectedTextRange(element_) != snapshot_.selection()) {
        AX::setSelectedTextRange(element_, snapshot_.selection());
    }
    if (!metadataValid()) {
        throw textChanged();
    }
    // Each of the ten looks is followed by a 20 ms sleep, so giving up takes at least 200 ms.
    // After the tenth sleep there is no further look.
    for (int look = 1;; ++look) {
        // A cancellation seen here ends as `textChanged`; one that arrives during the sleep ends
        // as the sleep's own error.
        if (readValue(element_) != snapshot_.text() ||
            AX::selectedTextRange(element_) != snapshot_.selection() || isCancelled()) {
            throw textChanged();
        }
        if (frontmostIsCaptured()) {
            AXElement focused;
            try {
                focused = ax_.focusedElement(app_);
            } catch (const TextAccessError&) {
                // Not focused yet.
            }
            if (sameElement(focused, element_)) {
                co_return;
            }
        }
        co_await sleepFor(clock_, focusLookInterval);
        if (look >= focusLooks) {
            throw TextAccessError(TextAccessError::Case::focusChanged);
        }
        if (!metadataValid()) {
            throw textChanged();
        }
    }
}

Task<void> AXInstructionTarget::apply(QString text, UndoStore& undo) {
    // A text of exactly 16000 UTF-16 units is still accepted. An empty result is refused, so an
    // instruction cannot clear the field.
    if (text.isEmpty() || text.size() > maximumWriteUTF16 || !validate()) {
        throw textChanged();
    }
    // The guard is entered before `restore`, so that it covers the wait for the focus as well.
    // From here each way out must call `end`, including the one where `begin` fails.
    if (!guardian_.begin()) {
        guardian_.end();
        throw textChanged();
    }
    std::exception_ptr failure;
    try {
        co_await restore();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        guardian_.end();
        std::rethrow_exception(failure);
    }
    // `restore` suspends, so the whole capture is compared again before anything is written.
    if (!validate()) {
        guardian_.end();
        throw textChanged();
    }
    if (valueCoordinates_) {
        try {
            co_await applyMapped(std::move(text), undo);
        } catch (...) {
            failure = std::current_exception();
        }
        guardian_.end();
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }

    // With the text "one two three", the selection {4, 3} and the result "2", `expected` becomes
    // "one 2 three" and the caret goes to 4 + 1 = 5.
    const TextRange range = snapshot_.targetRange();
    const QString replaced = snapshot_.targetText();
    QString expected = snapshot_.text();
    expected.replace(range.location, range.length, text);
    // Named, not a temporary of the awaited call: it must outlive every suspension of the write.
    WriteOptions options{.shouldContinue =
                             [this, expected] {
                                 // The write may go on while the value is either the untouched
                                 // text or the complete result. Anything else, such as a character
                                 // from another source, stops it.
                                 if (!metadataValid()) {
                                     return false;
                                 }
                                 const std::optional<QString> value = readValue(element_);
                                 return value == snapshot_.text() || value == expected;
                             },
                         .allowPasteFallback = true};
    // From here to `finishWrite`, notifications and timer ticks are ignored; without this the
    // write's own value change would invalidate the target.
    writing_ = true;
    try {
        co_await ax_.write(range, replaced, text, element_, app_->processIdentifier(),
                           range.location + text.size(), std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    const TextCapture capture{replaced, true, range, element_, app_, TextPath::ax};
    if (failure) {
        // A write that ended with an error (a key press interrupted it, say) after its text
        // arrived keeps its way back as well.
        if (const std::optional<QString> landed = LandedWrite::find(
                element_, range.location, AXTextProvider::Offsets::rangeText, replaced, text)) {
            undo.push(UndoEntry(replaced, *landed, capture, clock_.wallNow(), false,
                                UndoEntry::Origin::instruction));
        }
        finishWrite(true);
        std::rethrow_exception(failure);
    }
    // The provider has written: keep the way back also when the check below fails, so that a write
    // the user disturbed can still be undone.
    undo.push(UndoEntry(replaced, text, capture, clock_.wallNow(), false, UndoEntry::Origin::instruction));
    // Must come before `finishWrite`, which sets `invalidated_` and would make each write look
    // disturbed.
    const bool verified = !invalidated_ && readValue(element_) == expected;
    finishWrite(true);
    if (!verified) {
        throw writeVerificationFailed();
    }
}

Task<void> AXInstructionTarget::applyMapped(QString text, UndoStore& undo) {
    std::optional<qsizetype> caret;
    // `capture` refuses a selection in value coordinates, so a validated target has a caret here.
    if (snapshot_.selection().isEmpty()) {
        caret = snapshot_.selection().location;
    }
    // The value is not compared, unlike in `apply`: a diff lands in several hunks, and the states
    // between them match neither the old nor the new text.
    WriteOptions options{.shouldContinue = [this] { return metadataValid(); }, .allowPasteFallback = true};
    writing_ = true;
    AXTextProvider::DiffApplication applied;
    std::exception_ptr failure;
    try {
        applied = co_await ax_.applyDiff(snapshot_.text(), text, 0, element_, app_->processIdentifier(),
                                         caret, std::move(options), AXTextProvider::Offsets::value);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        pushLanded(text, undo, UndoEntry::Origin::instruction);
        finishWrite(false);
        std::rethrow_exception(failure);
    }
    // The entry holds `appliedText`, not `text`, so undo looks for what the field really received.
    if (applied.applied >= 1) {
        undo.push(UndoEntry(snapshot_.text(), applied.appliedText, wholeFieldCapture(), clock_.wallNow(),
                            true, UndoEntry::Origin::instruction));
    }
    // Only the instruction's whole result is a success: the diff leaves out changes it cannot make
    // safely (a link, a line break, a mention), and a result with nothing else in it writes nothing.
    const bool verified = !invalidated_ && applied.completed && applied.appliedText == text &&
                          readValue(element_) == applied.appliedText;
    finishWrite(false);
    if (!verified) {
        throw writeVerificationFailed();
    }
}

// Does not bring the application forward: if the user has moved elsewhere, the edit is refused. At
// a caret the whole text is compared, so `text` must be the complete new text, not just the
// changed part.
Task<void> AXInstructionTarget::applyAutomatic(QString text, UndoStore& undo) {
    if (!snapshot_.selection().isEmpty() || !validate() || !frontmostIsCaptured()) {
        throw textChanged();
    }
    if (!guardian_.begin()) {
        guardian_.end();
        throw textChanged();
    }
    // `frontmostIsCaptured` is asked again during the write, because `metadataValid` alone would
    // also accept this program in front.
    WriteOptions options{.shouldContinue = [this] { return metadataValid() && frontmostIsCaptured(); }};
    writing_ = true;
    AXTextProvider::DiffApplication applied;
    std::exception_ptr failure;
    try {
        applied = co_await ax_.applyDiff(snapshot_.text(), text, 0, element_, app_->processIdentifier(),
                                         snapshot_.selection().location, std::move(options),
                                         valueCoordinates_ ? AXTextProvider::Offsets::value
                                                           : AXTextProvider::Offsets::rangeText);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        pushLanded(text, undo, UndoEntry::Origin::automatic);
        finishWrite(true);
        std::rethrow_exception(failure);
    }
    // A partial write stays recorded, so that the hunks that landed can be undone.
    if (applied.applied >= 1) {
        undo.push(UndoEntry(snapshot_.text(), applied.appliedText, wholeFieldCapture(), clock_.wallNow(),
                            true, UndoEntry::Origin::automatic));
    }
    finishWrite(true);
    // `completed` alone decides, without reading the value back. A diff that completes with no
    // hunks succeeds and leaves no undo entry.
    if (!applied.completed) {
        throw writeVerificationFailed();
    }
}

} // namespace tazel
