// The write engine of the Accessibility path: the one operation that puts new text into another
// application's field, by the first of four ways whose effect reads back correctly.

#include "TazelKit/TextAccess/AXTextProvider.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"

#include <algorithm>

namespace tazel {

namespace {

const QString kValue = QStringLiteral("AXValue");
const QString kSelectedText = QStringLiteral("AXSelectedText");
const QString kSelectedTextRange = QStringLiteral("AXSelectedTextRange");

// Upper limit for the text read after the range as a second witness. With 12 characters left after
// the range 8 are read, with 3 left only 3.
constexpr qsizetype maximumTailLength = 8;
// Each strategy hands its own limit to verify(), and the paste gets the longest.
constexpr double directReplaceTimeout = 0.5;
constexpr double selectedTextTimeout = 0.25;
constexpr double wholeValueTimeout = 0.6;
constexpr double pasteTimeout = 0.8;

} // namespace

// The values of one call of the engine, fixed once its start checks have passed, and the tests
// built over them.
struct AXTextProvider::WriteCall {
    // The strategies' callbacks hold this object by reference, so it has to stay in writeCore's
    // frame until runStrategies has ended.
    AXTextProvider& provider;
    TextRange range;
    QString expecting;
    QString with;
    AXElement element;
    qint32 appPID;
    qsizetype caret;
    WriteOptions options;

    AppRef app{};
    qsizetype newLength = 0;
    // Null until the start checks have passed. canContinue(), ownsSelection() and recover() test
    // for that, so they may be called earlier.
    std::shared_ptr<ActiveWrite> registration{};
    QString tail{};
    // Empty when the field's value could not be read; the length test then passes without
    // comparing.
    std::optional<qsizetype> expectedTotalLength{};
    // Names the application in the log ("?" without an identifier).
    QString bundle{};
    // Names the application in the learnt lists; none without an identifier, so that applications
    // without one are never demoted together under one shared name.
    std::optional<QString> learntName{};
    // Remembers that strategy 2 ran without success, so that a later strategy's success can still
    // mark the application as one that ignores selected-text writes.
    bool selectedTextWriteFailed = false;

    // Whether the write may go on.
    bool canContinue() const {
        if (options.shouldContinue && !options.shouldContinue()) {
            return false;
        }
        if (isCancelled()) {
            return false;
        }
        if (registration && registration->interrupted) {
            return false;
        }
        // Without a caller's test the focus is not examined: such a write goes on even when
        // another application comes to the front.
        if (!options.shouldContinue) {
            return true;
        }
        const AppRef front = provider.platform().workspace.frontmostApplication();
        if (!front || front->processIdentifier() != appPID) {
            return false;
        }
        try {
            return sameElement(provider.focusedElement(app), element);
        } catch (const TextAccessError&) {
            // A focus that cannot be read counts as lost here, whereas the start check in
            // writeCore lets the same failure pass.
            return false;
        }
    }

    // Before registration nothing is owned, so restoreLandedCaret() leaves every selection as it
    // is.
    bool ownsSelection(TextRange selection) const {
        return registration && registration->recovery.owns(selection);
    }

    // Puts the caret at `caret` when the current selection is the write's own.
    void restoreLandedCaret() const {
        if (!canContinue()) {
            return;
        }
        // The selection is read afresh because the user may have moved it. One that the recovery
        // does not recognise as the write's own is the user's and stays.
        const std::optional<TextRange> selection = AX::selectedTextRange(element);
        if (!selection || !ownsSelection(*selection)) {
            return;
        }
        const TextRange target{caret, 0};
        if (*selection == target) {
            return;
        }
        if (const std::optional<AXAttributeValue> value = AXAttributeValue::make(target)) {
            element->setAttributeValue(kSelectedTextRange, *value);
        }
    }

    // Whether the field shows the new text followed by the tail in place (the paste's test).
    bool landed() const {
        // New text and tail are compared in one read. For "abcdef" with range {1,2} and new text
        // "XYZ" the tail is "def", so {1,6} must read "XYZdef". A failed read is an empty optional
        // and never matches.
        if (string({range.location, newLength + tail.size()}, element) != with + tail) {
            return false;
        }
        // Catches a change outside the span just compared, such as one before the range or beyond
        // the tail.
        if (!valueLengthAgrees(element, expectedTotalLength)) {
            return false;
        }
        // This test has a side effect: a successful answer also moves the caret, if the selection
        // is still the write's own.
        restoreLandedCaret();
        return true;
    }

    // A read that fails differs from any text, even an empty one, so both tests answer false when
    // the application gives nothing.
    bool rangeReadsExpecting() const { return string(range, element) == expecting; }
    bool writtenReadsNew() const { return string({range.location, newLength}, element) == with; }

    void recover() const {
        if (registration) {
            registration->recover();
        }
    }

    void learnSelectedTextWriteIgnored() const {
        if (learntName) {
            provider.engine().rememberAppIgnoresSelectedTextWrite(*learntName);
        }
    }

    // Checks new text, tail and total length through the provider, and hands over the caret move
    // as a callback. The callback uses this object, which must outlive the wait.
    Task<bool> verify(double timeout) {
        std::function<void()> onVerified = [this] { restoreLandedCaret(); };
        co_return co_await provider.verifyWrite({range.location, newLength}, with, tail, expectedTotalLength,
                                                element, timeout, std::move(onVerified));
    }

    void clearRegistration() { provider.engine().withdraw(registration); }
};

// Only a readable text of another length is a disagreement. An unknown expectation, a refused read
// or a value that is not a string passes, since none of them speaks against the write.
bool AXTextProvider::valueLengthAgrees(const AXElement& element, std::optional<qsizetype> expectedLength) {
    if (!expectedLength) {
        return true;
    }
    const AXResult<AXAttributeValue> value = element->copyAttributeValue(kValue);
    if (!value.ok()) {
        return true;
    }
    const std::optional<QString> text = value.value.string();
    return !text || text->size() == *expectedLength;
}

Task<void> AXTextProvider::writeCore(TextRange range, QString expecting, QString with, AXElement element,
                                     qint32 appPID, qsizetype caret, WriteOptions options) {
    using Case = TextAccessError::Case;
    co_await resumeOnMain();

    // The texts and options are moved in here, so from now on they must be read through `call`;
    // the parameters are left in a moved-from state.
    WriteCall call{*this,  range, std::move(expecting), std::move(with), element,
                   appPID, caret, std::move(options)};

    // Start checks: nothing is registered yet.
    call.app = platform_.workspace.runningApplication(appPID);
    if (!call.app) {
        throw TextAccessError(Case::focusChanged);
    }
    // The target may stay behind this program's own window, and having no front application is
    // accepted too. Any other front application stops the write.
    if (const AppRef front = platform_.workspace.frontmostApplication();
        front && front->processIdentifier() != appPID &&
        front->processIdentifier() != platform_.workspace.currentProcessId()) {
        throw TextAccessError(Case::focusChanged);
    }
    std::optional<AXElement> focused;
    try {
        focused = focusedElement(call.app);
    } catch (const TextAccessError&) {
        // No focused element can be found: the test is skipped.
    }
    if (focused && !sameElement(*focused, element)) {
        throw TextAccessError(Case::focusChanged);
    }
    if (isSecureField(element)) {
        throw TextAccessError(Case::secureField);
    }
    if (!call.rangeReadsExpecting()) {
        throw TextAccessError(Case::textChanged);
    }
    // Skipped only when the caller has its own test and forbids the paste.
    if (!call.options.shouldContinue || call.options.allowPasteFallback) {
        co_await refocusIfNeeded(element, call.app);
    }
    // Refocusing may have suspended, and the user can act meanwhile, so both the right to continue
    // and the old text are tested again before anything is registered.
    if (!call.canContinue()) {
        throw TextAccessError(Case::focusChanged);
    }
    if (!call.rangeReadsExpecting()) {
        throw TextAccessError(Case::textChanged);
    }

    // Registration and measurements.
    call.newLength = call.with.size();
    // The selection has to be read here, before a strategy moves it.
    const WriteRecovery recovery{range, call.newLength, AX::selectedTextRange(element), caret};
    call.registration = std::make_shared<ActiveWrite>(element, call.expecting, call.with, recovery);
    engine_.publish(call.registration);

    std::optional<QString> value;
    try {
        value = AX::attribute<std::optional<QString>>(element, kValue);
    } catch (const AXAttributeError&) {
        // Without the value there is neither tail nor expected length, and the checks rest on the
        // written range alone.
        value.reset();
    }
    if (value) {
        // For a value of 20 characters, range {5,3} and 4 new characters, end is 8 and 12
        // characters remain. The tail is read from {8,8} and the expected total is 20 - 3 + 4 =
        // 21.
        const qsizetype total = value->size();
        const qsizetype end = range.location + range.length;
        if (total - end >= 1) {
            call.tail = string({end, std::min(total - end, maximumTailLength)}, element).value_or(QString());
        }
        call.expectedTotalLength = total - range.length + call.newLength;
    }
    const std::optional<QString> identifier = call.app->bundleIdentifier();
    if (identifier && !identifier->isEmpty()) {
        call.learntName = identifier;
    }
    call.bundle = call.learntName.value_or(QStringLiteral("?"));

    std::exception_ptr failure;
    try {
        co_await runStrategies(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Recovery comes before the withdrawal and only while the write may go on; after an
        // interruption or a change of focus the field is left alone. The same exception then
        // reaches the caller.
        if (call.canContinue()) {
            call.recover();
        }
        call.clearRegistration();
        std::rethrow_exception(failure);
    }
    call.clearRegistration();
}

// Tries the strategies in order and returns at the first one that verifies. Strategies 3 and 4
// first require the range to read the old text again, so that a write which did take effect is not
// applied a second time. When none verifies it throws, and writeCore handles recovery and
// withdrawal.
Task<void> AXTextProvider::runStrategies(WriteCall& call) {
    // Strategy 1: the direct range replacement, only into plain text (the projection is asked last,
    // as it is the dearest of the three tests).
    const bool directReplaceKnownIgnored =
        call.learntName && engine_.appIgnoresDirectReplace(*call.learntName);
    // An element that gives no projection counts as plain text.
    const auto plainText = [&call] {
        const std::optional<AXTextProjection> projection = textProjection(call.element);
        return !projection || projection->isIdentity();
    };
    if (prefersDirectReplace(call.element) && !directReplaceKnownIgnored && plainText()) {
        bool verified = false;
        if (replaceRangeDirectly(call.range, call.with, call.element)) {
            // When the new text already shows, the caret is placed at once instead of after the
            // verification.
            if (call.writtenReadsNew()) {
                call.restoreLandedCaret();
            }
            verified = co_await call.verify(directReplaceTimeout);
        }
        if (verified) {
            co_await finishConfirmedWrite(call);
            co_return;
        }
        if (call.canContinue()) {
            call.recover();
        }
        // The application is marked only if the old text is still there and nothing interrupted
        // the write; otherwise the failure says nothing about how it treats this call.
        if (call.canContinue() && call.rangeReadsExpecting()) {
            if (call.learntName) {
                engine_.rememberAppIgnoresDirectReplace(*call.learntName);
            }
            qCInfo(Log::textAccess, "Direct range replacement ignored by %s", qUtf8Printable(call.bundle));
        }
    }

    // Strategy 2: the selected-text write.
    const bool selectedTextKnownIgnored =
        call.learntName && engine_.appIgnoresSelectedTextWrite(*call.learntName);
    if (call.canContinue() && !selectedTextKnownIgnored) {
        const std::optional<AXAttributeValue> packed = AXAttributeValue::make(call.range);
        if (!packed) {
            throw TextAccessError::accessibility(QStringLiteral("could not build range value"));
        }
        // A refused selection ends the whole write with an exception; the later strategies are not
        // tried.
        if (const AXError error = call.element->setAttributeValue(kSelectedTextRange, *packed);
            error != AXError::success) {
            throw TextAccessError::accessibility(
                AXAttributeError(kSelectedTextRange, error).errorDescription());
        }
        // The text is set only when the selection reads back as the expected text, so a selection
        // that landed elsewhere is not overwritten. Otherwise the attempt continues unwritten into
        // the verification.
        if (AX::attributeIfPresent<QString>(call.element, kSelectedText) == call.expecting) {
            if (const AXError error =
                    call.element->setAttributeValue(kSelectedText, AXAttributeValue(call.with));
                error != AXError::success) {
                throw TextAccessError::accessibility(
                    AXAttributeError(kSelectedText, error).errorDescription());
            }
        }
        if (!call.writtenReadsNew() && call.canContinue()) {
            call.recover();
        }
        if (co_await call.verify(selectedTextTimeout)) {
            co_await finishConfirmedWrite(call);
            co_return;
        }
        if (call.canContinue()) {
            call.recover();
        }
        if (call.canContinue() && call.rangeReadsExpecting()) {
            call.learnSelectedTextWriteIgnored();
        }
        // Set even when nothing was learnt above.
        call.selectedTextWriteFailed = true;
    }

    // Strategy 3: the whole-value write.
    if (call.options.allowWholeValueFallback && call.canContinue() && call.rangeReadsExpecting()) {
        const bool set =
            co_await replaceWholeValue(call.range, call.expecting, call.with, call.element, call.app);
        // A refused set skips the wait.
        if (set && co_await call.verify(wholeValueTimeout)) {
            if (call.selectedTextWriteFailed) {
                call.learnSelectedTextWriteIgnored();
            }
            co_await finishConfirmedWrite(call);
            co_return;
        }
    }

    // Strategy 4: the paste into the selection.
    if (call.options.allowPasteFallback && call.canContinue() && call.rangeReadsExpecting()) {
        qCInfo(Log::textAccess, "Selected-text write ignored by %s; pasting into the AX selection instead",
               qUtf8Printable(call.bundle));
        // Both callbacks refer to `call`, so they must not be used after this coroutine has ended.
        std::function<bool()> shouldContinue = [&call] { return call.canContinue(); };
        std::function<bool()> consumed = [&call] { return call.landed(); };
        co_await pasteIntoSelection(call.range, call.expecting, call.with, call.element, call.app,
                                    std::move(shouldContinue), std::move(consumed));
        // The paste reports no result of its own; the field's text alone decides.
        if (co_await call.verify(pasteTimeout)) {
            if (call.selectedTextWriteFailed) {
                call.learnSelectedTextWriteIgnored();
            }
            co_await finishConfirmedWrite(call);
            co_return;
        }
    }

    // Also reached when the write was stopped between strategies, because canContinue() then
    // closes every remaining branch.
    qCWarning(Log::textAccess, "AX write verification failed in %s", qUtf8Printable(call.bundle));
    throw TextAccessError(TextAccessError::Case::writeVerificationFailed);
}

// The text is already confirmed, so only the caret is at stake: it is set through the attribute,
// read back, and moved by keyboard if it is not at the target. A caret that cannot be placed is
// logged and does not fail the write.
Task<void> AXTextProvider::finishConfirmedWrite(WriteCall& call) {
    if (!call.canContinue()) {
        co_return; // interrupted, cancelled or moved away: the caret is left alone
    }
    call.restoreLandedCaret();
    const std::optional<TextRange> selection = AX::selectedTextRange(call.element);
    if (selection && *selection == TextRange{call.caret, 0}) {
        co_return;
    }
    std::function<bool()> shouldContinue = [&call] { return call.canContinue(); };
    std::function<bool(TextRange)> ownsSelection = [&call](TextRange range) {
        return call.ownsSelection(range);
    };
    const bool placed = co_await restoreCaretWithKeyboard(
        call.caret, call.element, call.appPID, std::move(shouldContinue), std::move(ownsSelection));
    if (!placed) {
        qCInfo(Log::textAccess, "Editor did not confirm caret restoration in %s",
               qUtf8Printable(call.bundle));
    }
}

} // namespace tazel
