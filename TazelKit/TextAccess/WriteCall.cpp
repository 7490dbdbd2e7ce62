#include "TazelKit/TextAccess/WriteCall.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/WritePrimitives.h"

namespace tazel {

bool WriteCall::interruptedByInput() const {
    return (registration && registration->interrupted) || engine.userTypedDuringWrite();
}

bool WriteCall::mayContinue() const {
    if (options.shouldContinue && !options.shouldContinue()) {
        return false;
    }
    return !isCancelled() && !interruptedByInput();
}

Task<bool> WriteCall::canContinue() {
    if (interruptedByInput()) {
        co_await recoverAfterInput();
        co_return false;
    }
    if (!mayContinue()) {
        co_return false;
    }
    if (!options.shouldContinue) {
        co_return true;
    }
    co_return co_await ax([this] { return WritePrimitives::holdsFocus(provider.platform(), app, element); });
}

Task<void> WriteCall::recoverAfterInput() {
    if (recoveredAfterInput || !registration) {
        co_return;
    }
    recoveredAfterInput = true;
    const WriteRecovery::Action decision = co_await ax([this] { return registration->recoverAfterInput(); });
    qCInfo(Log::textAccess, "Write interrupted by input; caret recovery: %s",
           qUtf8Printable(toString(decision)));
}

bool WriteCall::ownsSelection(TextRange selection) const {
    return registration && registration->recovery.owns(selection);
}

Task<void> WriteCall::restoreLandedCaret() {
    const bool goesOn = co_await canContinue();
    if (!goesOn) {
        co_return;
    }
    co_await ax([this] {
        const std::optional<TextRange> selection = AX::selectedTextRange(element);
        const TextRange target{caret, 0};
        if (selection && ownsSelection(*selection) && *selection != target) {
            AX::setSelectedTextRange(element, target);
        }
    });
}

Task<bool> WriteCall::landed() {
    const bool shows = co_await ax([this] {
        return AXTextProvider::string({range.location, newLength + tail.size()}, element) == with + tail &&
               WritePrimitives::valueLengthAgrees(element, expectedTotalLength);
    });
    if (!shows) {
        co_return false;
    }
    co_await restoreLandedCaret();
    co_return true;
}

Task<bool> WriteCall::rangeReadsExpecting() {
    co_return co_await ax([this] { return AXTextProvider::answeredString(range, element) == expecting; });
}

Task<bool> WriteCall::writtenReadsNew() {
    co_return co_await ax([this] {
        return AXTextProvider::string({range.location, newLength}, element) == with;
    });
}

Task<void> WriteCall::recover() {
    if (registration) {
        co_await ax([this] { registration->recover(); });
    }
}

Task<bool> WriteCall::recoverAfterFailedWay() {
    const bool goesOn = co_await canContinue();
    if (goesOn) {
        co_await recover();
    }
    co_return co_await goesOnOverTheOldText();
}

// No condition here joins an await to anything with && or ||: GCC 12 mishandles some such
// conditions.
Task<bool> WriteCall::goesOnOverTheOldText() {
    const bool goesOn = co_await canContinue();
    if (!goesOn) {
        co_return false;
    }
    co_return co_await rangeReadsExpecting();
}

void WriteCall::learnSelectedTextWriteIgnored() const {
    if (learntName) {
        engine.rememberAppIgnoresSelectedTextWrite(*learntName);
    }
}

Task<bool> WriteCall::verify(double timeout) {
    std::function<Task<void>()> onVerified = [this] { return restoreLandedCaret(); };
    const Accessibility& accessibility = provider.platform().accessibility;
    const bool typedBefore = interruptedByInput();
    const bool verified = co_await WritePrimitives::verifyWrite(
        engine.clock(), accessibility, {range.location, newLength}, with, tail,
        typedBefore ? std::nullopt : expectedTotalLength, element, timeout, onVerified);
    if (verified || typedBefore || !interruptedByInput()) {
        co_return verified;
    }
    // The user typed while the write was read back: the field's length is theirs to change.
    const bool inPlace =
        co_await WritePrimitives::verifyWrite(engine.clock(), accessibility, {range.location, newLength},
                                              with, tail, std::nullopt, element, 0, onVerified);
    co_return inPlace;
}

} // namespace tazel
