#include "TazelKit/TextAccess/WriteEngine.h"

#include "Platform/UserDefaults.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/KeyboardCaret.h"
#include "TazelKit/TextAccess/SelectionPaste.h"
#include "TazelKit/TextAccess/WriteCall.h"
#include "TazelKit/TextAccess/WritePrimitives.h"

#include <algorithm>
#include <exception>

namespace tazel {

namespace {

constexpr qsizetype maximumTailLength = 8;
// How long each way of writing waits for the field to show the text, in seconds.
constexpr double directReplaceTimeout = 0.5;
constexpr double selectedTextTimeout = 0.25;
constexpr double wholeValueTimeout = 0.6;
constexpr double pasteTimeout = 0.8;

} // namespace

WriteEngine::WriteEngine(UserDefaults& defaults, Clock& clock) : defaults_(defaults), clock_(clock) {
}

void WriteEngine::interruptActiveWrite() {
    // A copy: the recovery may not release the record under its own feet.
    if (const std::shared_ptr<ActiveWrite> current = active_) {
        current->interrupt();
    }
}

void WriteEngine::publish(std::shared_ptr<ActiveWrite> write) {
    active_ = std::move(write);
}

void WriteEngine::withdraw(const std::shared_ptr<ActiveWrite>& write) {
    if (active_ == write) {
        active_.reset();
    }
}

bool WriteEngine::appIgnoresSelectedTextWrite(const QString& bundleIdentifier) const {
    return defaults_.stringArrayForKey(selectedTextWriteIgnoredAppsKey)
        .value_or(QStringList())
        .contains(bundleIdentifier);
}

void WriteEngine::rememberAppIgnoresSelectedTextWrite(const QString& bundleIdentifier) {
    QStringList apps = defaults_.stringArrayForKey(selectedTextWriteIgnoredAppsKey).value_or(QStringList());
    if (apps.contains(bundleIdentifier)) {
        return;
    }
    apps.append(bundleIdentifier);
    defaults_.set(selectedTextWriteIgnoredAppsKey, PlistValue(apps));
    qCInfo(Log::textAccess,
           "Remembering that %s ignores selected-text writes; using atomic writes there from now on",
           qUtf8Printable(bundleIdentifier));
}

bool WriteEngine::appIgnoresDirectReplace(const QString& bundleIdentifier) const {
    return directReplaceIgnoredApps_.contains(bundleIdentifier);
}

void WriteEngine::rememberAppIgnoresDirectReplace(const QString& bundleIdentifier) {
    directReplaceIgnoredApps_.insert(bundleIdentifier);
}

Task<void> WriteEngine::write(AXTextProvider& through, WriteRequest request, WriteOptions options) {
    using Case = TextAccessError::Case;
    co_await resumeOnMain();

    WriteCall call{std::move(request), through, *this, std::move(options)};
    const TextRange range = call.range;
    const AXElement element = call.element;
    const qint32 appPID = call.appPID;
    Workspace& workspace = through.platform().workspace;

    // Start checks: nothing is registered yet.
    call.app = workspace.runningApplication(appPID);
    if (!call.app) {
        throw TextAccessError(Case::focusChanged);
    }
    if (const AppRef front = workspace.frontmostApplication();
        front && front->processIdentifier() != appPID &&
        front->processIdentifier() != workspace.currentProcessId()) {
        throw TextAccessError(Case::focusChanged);
    }
    std::optional<AXElement> focused;
    try {
        focused = through.focusedElement(call.app);
    } catch (const TextAccessError&) {
        // No focused element can be found: the test is skipped.
    }
    if (focused && !sameElement(*focused, element)) {
        throw TextAccessError(Case::focusChanged);
    }
    if (AXTextProvider::isSecureField(element)) {
        throw TextAccessError(Case::secureField);
    }
    if (!call.rangeReadsExpecting()) {
        throw TextAccessError(Case::textChanged);
    }
    if (!call.options.shouldContinue || call.options.allowPasteFallback) {
        co_await WritePrimitives::refocusIfNeeded(clock_, element, call.app);
    }
    if (!call.canContinue()) {
        throw TextAccessError(Case::focusChanged);
    }
    if (!call.rangeReadsExpecting()) {
        throw TextAccessError(Case::textChanged);
    }

    // Registration and measurements.
    call.newLength = call.with.size();
    const WriteRecovery recovery{range, call.newLength, AX::selectedTextRange(element), call.caret};
    call.registration = std::make_shared<ActiveWrite>(element, call.expecting, call.with, recovery);
    publish(call.registration);

    std::optional<QString> value;
    try {
        value = AX::attribute<std::optional<QString>>(element, AXAttributeName::value);
    } catch (const AXAttributeError&) {
        value.reset();
    }
    if (value) {
        const qsizetype total = value->size();
        const qsizetype end = range.location + range.length;
        if (total - end >= 1) {
            call.tail = AXTextProvider::string({end, std::min(total - end, maximumTailLength)}, element)
                            .value_or(QString());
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
        if (call.canContinue()) {
            call.recover();
        }
        withdraw(call.registration);
        std::rethrow_exception(failure);
    }
    withdraw(call.registration);
}

Task<void> WriteEngine::runStrategies(WriteCall& call) {
    // Strategy 1: the direct range replacement, only into plain text (the projection is asked last,
    // as it is the dearest of the three tests).
    const bool directReplaceKnownIgnored = call.learntName && appIgnoresDirectReplace(*call.learntName);
    const auto plainText = [&call] {
        const std::optional<AXTextProjection> projection = AXTextProvider::textProjection(call.element);
        return !projection || projection->isIdentity();
    };
    if (AXTextProvider::prefersDirectReplace(call.element) && !directReplaceKnownIgnored && plainText()) {
        bool verified = false;
        if (WritePrimitives::replaceRangeDirectly(call.range, call.with, call.element)) {
            if (call.writtenReadsNew()) {
                call.restoreLandedCaret();
            }
            verified = co_await call.verify(directReplaceTimeout);
        }
        if (verified) {
            co_await finishConfirmedWrite(call);
            co_return;
        }
        if (call.recoverAfterFailedWay()) {
            if (call.learntName) {
                rememberAppIgnoresDirectReplace(*call.learntName);
            }
            qCInfo(Log::textAccess, "Direct range replacement ignored by %s", qUtf8Printable(call.bundle));
        }
    }

    // Strategy 2: the selected-text write.
    const bool selectedTextKnownIgnored = call.learntName && appIgnoresSelectedTextWrite(*call.learntName);
    if (call.canContinue() && !selectedTextKnownIgnored) {
        const std::optional<AXAttributeValue> packed = AXAttributeValue::make(call.range);
        if (!packed) {
            throw TextAccessError::accessibility(QStringLiteral("could not build range value"));
        }
        if (const AXError error =
                call.element->setAttributeValue(AXAttributeName::selectedTextRange, *packed);
            error != AXError::success) {
            throw TextAccessError::accessibility(
                AXAttributeError(AXAttributeName::selectedTextRange, error).errorDescription());
        }
        if (AX::attributeIfPresent<QString>(call.element, AXAttributeName::selectedText) == call.expecting) {
            if (const AXError error = call.element->setAttributeValue(AXAttributeName::selectedText,
                                                                      AXAttributeValue(call.with));
                error != AXError::success) {
                throw TextAccessError::accessibility(
                    AXAttributeError(AXAttributeName::selectedText, error).errorDescription());
            }
        }
        if (!call.writtenReadsNew() && call.canContinue()) {
            call.recover();
        }
        if (co_await call.verify(selectedTextTimeout)) {
            co_await finishConfirmedWrite(call);
            co_return;
        }
        if (call.recoverAfterFailedWay()) {
            call.learnSelectedTextWriteIgnored();
        }
        call.selectedTextWriteFailed = true;
    }

    // Strategy 3: the whole-value write.
    if (call.options.allowWholeValueFallback && call.canContinue() && call.rangeReadsExpecting()) {
        const bool set = co_await WritePrimitives::replaceWholeValue(call.range, call.expecting, call.with,
                                                                     call.element, call.app);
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
        std::function<bool()> shouldContinue = [&call] { return call.canContinue(); };
        std::function<bool()> consumed = [&call] { return call.landed(); };
        const SelectionPaste paste(call.provider.platform().workspace, call.provider.pasteboard(),
                                   call.provider.keystrokes(), clock_);
        co_await paste.pasteIntoSelection(call.range, call.expecting, call.with, call.element, call.app,
                                          std::move(shouldContinue), std::move(consumed));
        if (co_await call.verify(pasteTimeout)) {
            if (call.selectedTextWriteFailed) {
                call.learnSelectedTextWriteIgnored();
            }
            co_await finishConfirmedWrite(call);
            co_return;
        }
    }

    qCWarning(Log::textAccess, "AX write verification failed in %s", qUtf8Printable(call.bundle));
    throw TextAccessError(TextAccessError::Case::writeVerificationFailed);
}

Task<void> WriteEngine::finishConfirmedWrite(WriteCall& call) {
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
    const KeyboardCaret keyboard(call.provider.platform(), call.provider.keystrokes(), clock_);
    const bool placed = co_await keyboard.restore(call.caret, call.element, call.appPID,
                                                  std::move(shouldContinue), std::move(ownsSelection));
    if (!placed) {
        qCInfo(Log::textAccess, "Editor did not confirm caret restoration in %s",
               qUtf8Printable(call.bundle));
    }
}

} // namespace tazel
