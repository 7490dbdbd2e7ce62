/*
 * Reads and writes another application's text by posting copy, select-all and paste keys, with the
 * clipboard as the carrier. Both directions note the change count, take a snapshot, let the new
 * contents in, claim them, and later put the snapshot back if the count still matches. Keys go to
 * whatever application is in front, so each direction first settles which one that is. A capture
 * records whether it found a selection, which decides later whether there is a select-all to
 * collapse.
 */
#include "TazelKit/TextAccess/PasteboardProvider.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Unicode.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/KeyCode.h"
#include "TazelKit/TextAccess/PasteSettlement.h"
#include "TazelKit/TextAccess/PasteboardSnapshot.h"
#include "TazelKit/TextAccess/TextAccessError.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace tazel {

namespace {

using namespace std::chrono_literals;
using Case = TextAccessError::Case;

constexpr auto activationPause = 150ms;
constexpr auto selectAllPause = 40ms;
constexpr auto copyPoll = 15ms;
// How long after the key a paste may take to show in a field that Accessibility can read; the
// clipboard keeps the new text until then.
constexpr double pasteWindow = 0.8;

// An empty text counts as blank too, since all_of holds for an empty range.
bool isBlank(const QString& text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar unit) { return Unicode::isWhitespaceOrNewline(unit.unicode()); });
}

// The value of the application's focused field, when Accessibility can read it: on this path the
// only sign that a paste has landed.
std::optional<QString> focusedValue(Accessibility& accessibility, const AppRef& app) {
    // Starts from the application at each call and looks up the focused element anew, so a move of
    // the focus between two calls can show up as a changed value.
    const AXElement appElement = accessibility.applicationElement(app->processIdentifier());
    if (!appElement) {
        return std::nullopt;
    }
    const std::optional<AXElement> focused =
        AX::attributeIfPresent<AXElement>(appElement, QStringLiteral("AXFocusedUIElement"));
    if (!focused || !*focused) {
        return std::nullopt;
    }
    return AX::attributeIfPresent<QString>(*focused, AXAttributeName::value);
}

// The user's clipboard while this program borrows it: put back only when the clipboard still
// holds what this program (or the copy it asked for) left there. `expected` is the change count
// read before the snapshot was taken.
class BorrowedClipboard {
public:
    BorrowedClipboard(Pasteboard& pasteboard, PasteboardSnapshot snapshot, qint64 expected)
        : pasteboard_(pasteboard)
        , snapshot_(std::move(snapshot))
        , expected_(expected) {}

    // The clipboard's present contents are this program's doing.
    void claim() { expected_ = pasteboard_.changeCount(); }

    void restoreIfUnchanged() {
        // A write to the clipboard raises the count: if 7 was claimed and 8 is read now, somebody
        // else has written since, and the snapshot is not put back over it.
        if (pasteboard_.changeCount() == expected_) {
            snapshot_.restore(pasteboard_);
        }
    }

private:
    Pasteboard& pasteboard_;
    PasteboardSnapshot snapshot_;
    qint64 expected_;
};

} // namespace

PasteboardProvider::PasteboardProvider(Platform platform, std::shared_ptr<KeystrokeSender> keystrokes,
                                       Clock& clock, double copyTimeout, double pasteSettleDelay,
                                       std::function<bool()> isTrusted, std::function<AppRef()> frontmostApp)
    : platform_(platform)
    , keystrokes_(std::move(keystrokes))
    , clock_(clock)
    , copyTimeout_(copyTimeout)
    , pasteSettleDelay_(pasteSettleDelay)
    , isTrusted_(std::move(isTrusted))
    , frontmostApp_(std::move(frontmostApp)) {
    if (!isTrusted_) {
        Accessibility& accessibility = platform_.accessibility;
        isTrusted_ = [&accessibility] { return accessibility.isProcessTrusted(false); };
    }
    if (!frontmostApp_) {
        Workspace& workspace = platform_.workspace;
        frontmostApp_ = [&workspace] { return workspace.frontmostApplication(); };
    }
}

// Presses Command-C and answers whether the clipboard changed within copyTimeout_. The caller
// reads false as "nothing was selected" on the first try and as a failed copy on the second.
Task<bool> PasteboardProvider::copyAndWait() {
    Pasteboard& pasteboard = platform_.pasteboard;
    // Read before the key is posted; read afterwards, the count could already include a quick
    // copy, which would then go unnoticed.
    const qint64 remembered = pasteboard.changeCount();
    keystrokes_->post(KeyCode::c, EventFlag::command);
    const Duration deadline = clock_.uptime() + durationFromSeconds(copyTimeout_);
    while (clock_.uptime() < deadline) {
        // Cancellation ends the wait with false instead of an exception, so capture goes on to its
        // own restore of the clipboard.
        if (isCancelled()) {
            co_return false;
        }
        if (pasteboard.changeCount() != remembered) {
            co_return true;
        }
        try {
            co_await sleepFor(clock_, copyPoll);
        } catch (const CancellationError&) {
            // the loop's own test ends it
        }
    }
    // A copy may land during the last sleep, after which the loop is not entered again, so the
    // count is compared once more.
    co_return pasteboard.changeCount() != remembered;
}

Task<TextCapture> PasteboardProvider::capture(std::optional<qint32> pid) {
    if (!isTrusted_()) {
        throw TextAccessError(Case::notTrusted);
    }
    // A pid with no running application falls back to the frontmost one, just as a missing pid
    // does.
    AppRef target = pid ? platform_.workspace.runningApplication(*pid) : nullptr;
    if (!target) {
        target = frontmostApp_();
    }
    if (!target) {
        throw TextAccessError(Case::noFocusedApplication);
    }
    // The copy key must reach the target, so it is brought forward and given time to come up. When
    // it is in front already, there is no pause.
    if (const AppRef front = frontmostApp_();
        front && front->processIdentifier() != target->processIdentifier()) {
        target->activate();
        co_await sleepFor(clock_, activationPause);
    }

    Pasteboard& pasteboard = platform_.pasteboard;
    // Read before the snapshot, which may suspend: a write by somebody else in between makes the
    // counts differ, and a restore without a claim then leaves the newer contents alone.
    const qint64 unchanged = pasteboard.changeCount();
    PasteboardSnapshot saved = co_await PasteboardSnapshot::take(pasteboard);
    BorrowedClipboard clipboard(pasteboard, std::move(saved), unchanged);
    bool hadSelection = co_await copyAndWait();
    if (hadSelection) {
        // The copy itself moved the count. Without this claim the restore would take it for a
        // stranger's write and leave the copied text on the clipboard.
        clipboard.claim();
    } else {
        keystrokes_->post(KeyCode::a, EventFlag::command);
        std::exception_ptr cancelled;
        try {
            co_await sleepFor(clock_, selectAllPause);
        } catch (const CancellationError&) {
            cancelled = std::current_exception();
        }
        // The clipboard goes back before the cancellation is passed on; nothing has been claimed
        // yet, so the count compared is the one read before the snapshot.
        if (cancelled) {
            clipboard.restoreIfUnchanged();
            std::rethrow_exception(cancelled);
        }
        const bool copied = co_await copyAndWait();
        if (!copied) {
            clipboard.restoreIfUnchanged();
            throw TextAccessError(Case::pasteboardTimeout);
        }
        clipboard.claim();
    }
    const QString text = pasteboard.string().value_or(QString());
    // The text is already held in a variable, so the clipboard can go back before the blank test,
    // for good and blank captures alike.
    clipboard.restoreIfUnchanged();
    TextCapture captured{text, hadSelection, std::nullopt, nullptr, target, TextPath::pasteboard};
    if (isBlank(text)) {
        // Posts the arrow only if this capture did the select-all, as hadSelection in `captured`
        // tells.
        collapseSelection(captured);
        throw TextAccessError(Case::emptyText);
    }
    co_return captured;
}

void PasteboardProvider::collapseSelection(const TextCapture& capture) {
    if (capture.path != TextPath::pasteboard || capture.hadSelection || !capture.app) {
        return;
    }
    const AppRef front = frontmostApp_();
    // The arrow key would move the caret of whichever application is in front, so it must still be
    // the captured one.
    if (!front || front->processIdentifier() != capture.app->processIdentifier()) {
        return;
    }
    keystrokes_->post(KeyCode::rightArrow, 0);
}

Task<void> PasteboardProvider::replace(TextCapture capture, QString text,
                                       std::function<bool()> shouldContinue) {
    // Throws for a cancelled task before asking the caller's test; an empty test counts as
    // consent.
    const auto mayContinue = [&] {
        checkCancellation();
        if (shouldContinue && !shouldContinue()) {
            throw TextAccessError(Case::focusChanged);
        }
    };
    mayContinue();
    const AppRef target = capture.app;
    const AppRef front = frontmostApp_();
    if (!target || !front) {
        throw TextAccessError(Case::focusChanged);
    }
    // The target may be in front already, or this program may be, in which case the target is
    // brought back and the conditions are asked again after the pause. Any third application in
    // front means that the user has moved on.
    if (front->processIdentifier() == target->processIdentifier()) {
        mayContinue();
    } else if (front->processIdentifier() == platform_.workspace.currentProcessId()) {
        target->activate();
        co_await sleepFor(clock_, activationPause);
        mayContinue();
    } else {
        throw TextAccessError(Case::focusChanged);
    }

    Pasteboard& pasteboard = platform_.pasteboard;
    const qint64 unchanged = pasteboard.changeCount();
    PasteboardSnapshot saved = co_await PasteboardSnapshot::take(pasteboard);
    BorrowedClipboard clipboard(pasteboard, std::move(saved), unchanged);
    pasteboard.clearContents();
    PasteboardItem item;
    item.setString(PasteboardType::string, text);
    item.setString(concealedType, QString());
    pasteboard.writeItems({item});
    // Comes after both the clearing and the writing, so that the claimed count covers them.
    clipboard.claim();

    // Read before the key is posted, as the old text to compare with. When it cannot be read, the
    // settle delay is the whole wait.
    const std::optional<QString> before = focusedValue(platform_.accessibility, target);
    keystrokes_->post(KeyCode::v, EventFlag::command);
    // From here on the paste is made: a cancellation of the caller no longer cuts the wait short.
    co_await runToEnd([&]() -> Task<void> {
        try {
            co_await sleepFor(clock_, durationFromSeconds(pasteSettleDelay_));
            if (before) {
                // A slow editor reads the clipboard late: the new text stays until the field changes.
                auto changed = [this, &before, &target] {
                    // A value that can no longer be read differs from the old one as well and ends
                    // the wait.
                    return focusedValue(platform_.accessibility, target) != before;
                };
                // The settle delay is part of the window: a delay of 0.25 s leaves 0.55 s of
                // polling. With 0.8 s or more the timeout is 0, and the test is asked once.
                co_await PasteSettlement::wait(clock_, std::max(0.0, pasteWindow - pasteSettleDelay_),
                                               std::move(changed));
            }
        } catch (const CancellationError&) {
            // Only the end of the program, once its wait for writes under way is over, cancels
            // the wait itself.
        }
    });
    clipboard.restoreIfUnchanged();
}

} // namespace tazel
