#include "TazelKit/TextAccess/ActiveWrite.h"

#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"

namespace tazel {

using Action = WriteRecovery::Action;

Action ActiveWrite::recover() const {
    const std::optional<TextRange> selected = AX::selectedTextRange(element);
    const bool rangeReadsExpected = AXTextProvider::string(recovery.range, element) == expected;
    const bool writtenReadsNew =
        AXTextProvider::string({recovery.range.location, recovery.writtenLength}, element) == newText;
    const Action decision = recovery.action(selected, rangeReadsExpected, writtenReadsNew);
    std::optional<TextRange> target;
    if (decision == Action::moveToDestination) {
        target = TextRange{recovery.destination, 0};
    } else if (decision == Action::restorePrevious) {
        target = recovery.previousSelection;
    }
    if (target) {
        AX::setSelectedTextRange(element, *target);
    }
    return decision;
}

void ActiveWrite::interrupt() {
    if (interrupted) {
        return;
    }
    interrupted = true;
    const Action decision = recover();
    qCInfo(Log::textAccess, "Write interrupted by input; caret recovery: %s",
           qUtf8Printable(toString(decision)));
}

} // namespace tazel
