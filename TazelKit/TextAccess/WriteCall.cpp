#include "TazelKit/TextAccess/WriteCall.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/WriteEngine.h"
#include "TazelKit/TextAccess/WritePrimitives.h"

namespace tazel {

bool WriteCall::canContinue() const {
    if (options.shouldContinue && !options.shouldContinue()) {
        return false;
    }
    if (isCancelled()) {
        return false;
    }
    if (registration && registration->interrupted) {
        return false;
    }
    return !options.shouldContinue || WritePrimitives::holdsFocus(provider.platform(), app, element);
}

bool WriteCall::ownsSelection(TextRange selection) const {
    return registration && registration->recovery.owns(selection);
}

void WriteCall::restoreLandedCaret() const {
    if (!canContinue()) {
        return;
    }
    const std::optional<TextRange> selection = AX::selectedTextRange(element);
    if (!selection || !ownsSelection(*selection)) {
        return;
    }
    const TextRange target{caret, 0};
    if (*selection == target) {
        return;
    }
    AX::setSelectedTextRange(element, target);
}

bool WriteCall::landed() const {
    if (AXTextProvider::string({range.location, newLength + tail.size()}, element) != with + tail) {
        return false;
    }
    if (!WritePrimitives::valueLengthAgrees(element, expectedTotalLength)) {
        return false;
    }
    restoreLandedCaret();
    return true;
}

bool WriteCall::rangeReadsExpecting() const {
    return AXTextProvider::string(range, element) == expecting;
}

bool WriteCall::writtenReadsNew() const {
    return AXTextProvider::string({range.location, newLength}, element) == with;
}

void WriteCall::recover() const {
    if (registration) {
        registration->recover();
    }
}

bool WriteCall::recoverAfterFailedWay() const {
    if (canContinue()) {
        recover();
    }
    return canContinue() && rangeReadsExpecting();
}

void WriteCall::learnSelectedTextWriteIgnored() const {
    if (learntName) {
        engine.rememberAppIgnoresSelectedTextWrite(*learntName);
    }
}

Task<bool> WriteCall::verify(double timeout) {
    std::function<void()> onVerified = [this] { restoreLandedCaret(); };
    co_return co_await WritePrimitives::verifyWrite(engine.clock(), {range.location, newLength}, with, tail,
                                                    expectedTotalLength, element, timeout,
                                                    std::move(onVerified));
}

} // namespace tazel
