#include "TazelKit/TextAccess/SelectionPaste.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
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
constexpr int moveLimit = 4;
constexpr int selectionAttempts = 2;
constexpr int readingsPerAttempt = 8;
constexpr auto readingInterval = 10ms;
constexpr auto refocusPause = 60ms;
constexpr double settleTimeout = 0.15; // seconds
// A slow editor reads the clipboard well after the settle wait: the item stays on the clipboard
// until the paste shows, at most until the write engine's verification window after the key ends.
constexpr double holdTimeout = 0.8 - settleTimeout;

// One call's view of the target, shared by its phases.
struct PasteTarget {
    Workspace& workspace;
    Clock& clock;
    const AXElement& element;
    const AppRef& app;
    const std::function<bool()>& shouldContinue;

    bool isFrontmost() const {
        const AppRef front = workspace.frontmostApplication();
        return front && front->processIdentifier() == app->processIdentifier();
    }
    void requireContinue() const {
        if (!shouldContinue()) {
            throw TextAccessError(Case::focusChanged);
        }
    }
    void requireContinueAndFront() const {
        if (!shouldContinue() || !isFrontmost()) {
            throw TextAccessError(Case::focusChanged);
        }
    }
    std::optional<QString> selectedText() const {
        return AX::attributeIfPresent<QString>(element, AXAttributeName::selectedText);
    }
};

void logCaretMoving() {
    qCInfo(Log::textAccess, "Caret moving; not pasting over a live selection");
}

// Waits until two readings of the selection 80 ms apart agree, while the value stays as it was.
// Answers the still selection.
Task<TextRange> waitForStillCaret(const PasteTarget& target) {
    const std::optional<QString> baseline =
        AX::attributeIfPresent<QString>(target.element, AXAttributeName::value);
    std::optional<TextRange> previous = AX::selectedTextRange(target.element);
    int moves = 0;
    while (true) {
        co_await sleepFor(target.clock, stillnessInterval);
        if (!target.shouldContinue() || !target.isFrontmost() ||
            AX::attributeIfPresent<QString>(target.element, AXAttributeName::value) != baseline) {
            logCaretMoving();
            throw TextAccessError(Case::focusChanged);
        }
        const std::optional<TextRange> current = AX::selectedTextRange(target.element);
        if (current && previous && *current == *previous) {
            co_return *current;
        }
        previous = current;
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
                          const std::function<bool()>& consumed) {
    const std::optional<AXAttributeValue> rangeValue = AXAttributeValue::make(range);
    if (!rangeValue) {
        throw TextAccessError::accessibility(QStringLiteral("range"));
    }
    target.requireContinue();
    std::optional<QString> lastSelectedText;
    for (int attempt = 1; attempt <= selectionAttempts; ++attempt) {
        target.requireContinue();
        if (AXTextProvider::string(range, target.element) != expecting) {
            throw TextAccessError(Case::textChanged);
        }
        AX::setAttribute(target.element, AXAttributeName::selectedTextRange, *rangeValue);
        target.requireContinue();
        bool took = false;
        for (int reading = 1; reading <= readingsPerAttempt; ++reading) {
            if (reading > 1) {
                target.requireContinue();
            }
            lastSelectedText = target.selectedText();
            if (lastSelectedText == expecting) {
                took = true;
                break;
            }
            co_await sleepFor(target.clock, readingInterval);
        }
        if (took) {
            target.requireContinueAndFront();
            if (target.selectedText() != expecting) {
                throw TextAccessError(Case::focusChanged);
            }
            keystrokes.post(KeyCode::v, EventFlag::command);
            co_await PasteSettlement::wait(target.clock, settleTimeout, consumed);
            co_return;
        }
        if (attempt < selectionAttempts) {
            target.requireContinue();
            target.element->setAttributeValue(AXAttributeName::focused, AXAttributeValue(true));
            co_await sleepFor(target.clock, refocusPause);
        }
    }

    // The selection never took: put the caret back where the user had it and give up.
    AX::setSelectedTextRange(target.element, TextRange{stillSelection.location, 0});
    const std::optional<bool> focused =
        AX::attributeIfPresent<bool>(target.element, AXAttributeName::focused);
    const std::optional<TextRange> selection = AX::selectedTextRange(target.element);
    const char* focusedText = !focused ? "nil" : (*focused ? "true" : "false");
    qCWarning(Log::textAccess,
              "AX selection did not take: expected %ld chars at %ld, got %ld chars, selectedRange=%ld,%ld "
              "focused=%s; not pasting",
              long(expecting.size()), long(range.location), long(lastSelectedText.value_or(QString()).size()),
              long(selection ? selection->location : -1), long(selection ? selection->length : -1),
              focusedText);
    throw TextAccessError(Case::writeVerificationFailed);
}

} // namespace

Task<void> SelectionPaste::pasteIntoSelection(TextRange range, QString expecting, QString with,
                                              AXElement element, AppRef app,
                                              std::function<bool()> shouldContinue,
                                              std::function<bool()> consumed) const {
    const PasteTarget target{workspace_, clock_, element, app, shouldContinue};
    target.requireContinueAndFront();
    const TextRange still = co_await waitForStillCaret(target);

    // The clipboard carries the new text from here on; it is put back on every way out, unless
    // somebody else has written to it since.
    const PasteboardSnapshot snapshot = co_await PasteboardSnapshot::take(pasteboard_);
    pasteboard_.clearContents();
    PasteboardItem item;
    item.setString(PasteboardType::string, with);
    item.setString(PasteboardProvider::concealedType, QString());
    pasteboard_.writeItems({item});
    const qint64 loaded = pasteboard_.changeCount();

    std::exception_ptr failure;
    try {
        co_await selectAndPaste(target, range, expecting, still, keystrokes_, consumed);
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
