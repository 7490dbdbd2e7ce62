/*
 * Replaces a known range in another application's field by selecting it through Accessibility and
 * posting Command-V. The phases run in a fixed order: check the target, wait for the caret to
 * rest, save and load the clipboard, select and verify, paste, then hold the new text on the
 * clipboard until the paste shows or time runs out. They share one view of the target and ask
 * shouldContinue again between suspensions, because the user can type or switch away while the
 * task waits. An error after the clipboard was loaded is kept until the clipboard has been dealt
 * with.
 */
#include "TazelKit/TextAccess/SelectionPaste.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AccessibilityCall.h"
#include "TazelKit/TextAccess/KeyCode.h"
#include "TazelKit/TextAccess/PasteSettlement.h"
#include "TazelKit/TextAccess/PasteboardProvider.h"
#include "TazelKit/TextAccess/PasteboardSnapshot.h"

#include <chrono>
#include <exception>

namespace tazel {

namespace {

using namespace std::chrono_literals;
using Case = TextAccessError::Case;

constexpr auto stillnessInterval = 80ms;
// The fourth reading that does not match its predecessor gives up, after about 320 ms of sleeping.
constexpr int moveLimit = 4;
constexpr int selectionAttempts = 2;
// Eight readings with 10 ms after each failed one give an attempt about 80 ms, besides the time of
// the calls.
constexpr int readingsPerAttempt = 8;
constexpr auto readingInterval = 10ms;
constexpr auto refocusPause = 60ms;
constexpr double settleTimeout = 0.15; // seconds
// A slow editor reads the clipboard well after the settle wait: the item stays on the clipboard
// until the paste shows, at most until the write engine's verification window after the key ends.
constexpr double holdTimeout = 0.8 - settleTimeout;

// One call's view of the target, shared by its phases.
struct PasteTarget {
    // The members are references; the parameters they name live in pasteIntoSelection's coroutine
    // frame, which outlasts the phases because it awaits them.
    const Platform& platform;
    Clock& clock;
    const AXElement& element;
    const AppRef& app;
    const std::function<Task<bool>()>& shouldContinue;

    template <class Work>
    auto ax(Work work) const {
        return accessibilityCall(platform.accessibility, std::move(work));
    }
    bool isFrontmost() const {
        const AppRef front = platform.workspace.frontmostApplication();
        return front && front->processIdentifier() == app->processIdentifier();
    }
    Task<void> requireContinue() const {
        const bool goesOn = co_await shouldContinue();
        if (!goesOn) {
            throw TextAccessError(Case::focusChanged);
        }
    }
    // The front test comes after the awaited answer and does not suspend, so it is still fresh
    // when this returns.
    Task<void> requireContinueAndFront() const {
        const bool goesOn = co_await shouldContinue();
        if (!goesOn || !isFrontmost()) {
            throw TextAccessError(Case::focusChanged);
        }
    }
    Task<std::optional<QString>> selectedText() const {
        co_return co_await ax(
            [this] { return AX::attributeIfPresent<QString>(element, AXAttributeName::selectedText); });
    }
};

void logCaretMoving() {
    qCInfo(Log::textAccess, "Caret moving; not pasting over a live selection");
}

// Waits until two readings of the selection 80 ms apart agree, while the value stays as it was.
// Answers the still selection.
Task<TextRange> waitForStillCaret(const PasteTarget& target) {
    using Reading = std::pair<std::optional<QString>, std::optional<TextRange>>;
    // Value and selection are read in one call, so that the pair describes nearly the same moment.
    const auto read = [&target] {
        return target.ax([&target] {
            return Reading{AX::attributeIfPresent<QString>(target.element, AXAttributeName::value),
                           AX::selectedTextRange(target.element)};
        });
    };
    const Reading baseline = co_await read();
    std::optional<TextRange> previous = baseline.second;
    int moves = 0;
    while (true) {
        co_await sleepFor(target.clock, stillnessInterval);
        const bool goesOn = co_await target.shouldContinue();
        if (!goesOn || !target.isFrontmost()) {
            logCaretMoving();
            throw TextAccessError(Case::focusChanged);
        }
        const Reading current = co_await read();
        // Compared with the first reading, not the previous one, so a change at any point of the
        // wait ends it. Two unreadable values compare equal and do not.
        if (current.first != baseline.first) {
            logCaretMoving();
            throw TextAccessError(Case::focusChanged);
        }
        // An unreadable selection does not count as still, even twice running. With readings at 5,
        // 7 and 7, the first comparison is a move and the second returns 7, after two sleeps.
        if (current.second && previous && *current.second == *previous) {
            co_return *current.second;
        }
        previous = current.second;
        if (++moves >= moveLimit) {
            logCaretMoving();
            throw TextAccessError(Case::focusChanged);
        }
    }
}

// Selects the range (two attempts, refocusing the element between them) until the editor shows
// `expecting` selected; then pastes and waits for the paste to settle.
Task<void> selectAndPaste(const PasteTarget& target, TextRange range, const QString& expecting,
                          TextRange stillSelection, KeystrokeSender& keystrokes,
                          const std::function<Task<bool>()>& consumed) {
    const std::optional<AXAttributeValue> rangeValue = AXAttributeValue::make(range);
    if (!rangeValue) {
        throw TextAccessError::accessibility(QStringLiteral("range"));
    }
    co_await target.requireContinue();
    std::optional<QString> lastSelectedText;
    for (int attempt = 1; attempt <= selectionAttempts; ++attempt) {
        co_await target.requireContinue();
        // Read anew for each attempt: if the text has been edited meanwhile, the same offsets
        // would select something else.
        const bool reads = co_await target.ax(
            [&] { return AXTextProvider::answeredString(range, target.element) == expecting; });
        if (!reads) {
            throw TextAccessError(Case::textChanged);
        }
        const AXError selected = co_await target.ax([&] {
            return target.element->setAttributeValue(AXAttributeName::selectedTextRange, *rangeValue);
        });
        if (selected != AXError::success) {
            throw TextAccessError::failedWrite(AXAttributeName::selectedTextRange, selected);
        }
        co_await target.requireContinue();
        bool took = false;
        // A successful set call does not prove that the editor shows the selection, so the
        // selected text itself is polled until it equals `expecting`.
        for (int reading = 1; reading <= readingsPerAttempt; ++reading) {
            if (reading > 1) {
                co_await target.requireContinue();
            }
            lastSelectedText = co_await target.selectedText();
            if (lastSelectedText == expecting) {
                took = true;
                break;
            }
            co_await sleepFor(target.clock, readingInterval);
        }
        if (took) {
            co_await target.requireContinueAndFront();
            // The check before it suspended, so the selection is read once more. Command-V
            // replaces whatever is selected, and after this reading the coroutine does not suspend
            // again before the key.
            const std::optional<QString> selectedNow = co_await target.selectedText();
            if (selectedNow != expecting) {
                throw TextAccessError(Case::focusChanged);
            }
            keystrokes.post(KeyCode::v, EventFlag::command);
            // Returns whether or not the paste has shown; the caller then keeps the clipboard
            // loaded for up to 0.65 s more.
            co_await PasteSettlement::wait(target.clock, settleTimeout, consumed);
            co_return;
        }
        if (attempt < selectionAttempts) {
            co_await target.requireContinue();
            // The outcome of this call is not looked at; the next attempt's readings decide
            // whether refocusing helped.
            co_await target.ax(
                [&] { target.element->setAttributeValue(AXAttributeName::focused, AXAttributeValue(true)); });
            co_await sleepFor(target.clock, refocusPause);
        }
    }

    // The selection never took: put the caret back where the user had it and give up.
    co_await target.ax([&] {
        // Length 0 puts a caret at the start of the earlier selection: one of 4 characters at 10
        // becomes a caret at 10.
        AX::setSelectedTextRange(target.element, TextRange{stillSelection.location, 0});
        const std::optional<bool> focused =
            AX::attributeIfPresent<bool>(target.element, AXAttributeName::focused);
        // Read after the caret was put back, so the logged range is the present one, while the
        // logged length of text comes from the last failed reading. A range of -1,-1 stands for an
        // unreadable selection.
        const std::optional<TextRange> selection = AX::selectedTextRange(target.element);
        const char* focusedText = !focused ? "nil" : (*focused ? "true" : "false");
        qCWarning(
            Log::textAccess,
            "AX selection did not take: expected %ld chars at %ld, got %ld chars, selectedRange=%ld,%ld "
            "focused=%s; not pasting",
            long(expecting.size()), long(range.location), long(lastSelectedText.value_or(QString()).size()),
            long(selection ? selection->location : -1), long(selection ? selection->length : -1),
            focusedText);
    });
    throw TextAccessError(Case::writeVerificationFailed);
}

} // namespace

Task<void> SelectionPaste::pasteIntoSelection(TextRange range, QString expecting, QString with,
                                              AXElement element, AppRef app,
                                              std::function<Task<bool>()> shouldContinue,
                                              std::function<Task<bool>()> consumed) const {
    const PasteTarget target{platform_, clock_, element, app, shouldContinue};
    co_await target.requireContinueAndFront();
    // Done before the clipboard is touched, so a caret that keeps moving ends the call with the
    // user's clipboard still in place.
    const TextRange still = co_await waitForStillCaret(target);

    // The clipboard carries the new text from here on; it is put back on every way out, unless
    // somebody else has written to it since.
    const PasteboardSnapshot snapshot = co_await PasteboardSnapshot::take(pasteboard_);
    pasteboard_.clearContents();
    PasteboardItem item;
    item.setString(PasteboardType::string, with);
    item.setString(PasteboardProvider::concealedType, QString());
    pasteboard_.writeItems({item});
    // Taken after the write, so that a different count later on means another writer.
    const qint64 loaded = pasteboard_.changeCount();

    std::exception_ptr failure;
    // Holding the exception lets one restore below serve success, errors and cancellation alike.
    try {
        co_await selectAndPaste(target, range, expecting, still, keystrokes_, consumed);
        // Asks the same test as the first wait, so it ends at its first question when the paste
        // has already shown.
        co_await PasteSettlement::wait(clock_, holdTimeout, consumed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (pasteboard_.changeCount() == loaded) {
        snapshot.restore(pasteboard_);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace tazel
