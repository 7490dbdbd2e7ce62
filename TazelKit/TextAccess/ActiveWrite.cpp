/*
 * Moves the selection to where it belongs once a write has been broken off. Both entry points
 * share one routine, which takes three readings of the field, passes them to a decision function
 * of the write's recovery plan and applies the answer; they differ only in the decision function
 * they pass in.
 */
#include "TazelKit/TextAccess/ActiveWrite.h"

#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"

namespace tazel {

using Action = WriteRecovery::Action;

namespace {

// Reads the field and the selection, decides with `decide`, and moves the selection.
template <class Decide>
Action recoverWith(const ActiveWrite& write, Decide decide) {
    const std::optional<TextRange> selected = AX::selectedTextRange(write.element);
    const WriteRecovery& recovery = write.recovery;
    // Both comparisons start at the same location: the old text is looked for over the original
    // range, the new text over the written length.
    const bool rangeReadsExpected = AXTextProvider::string(recovery.range, write.element) == write.expected;
    const bool writtenReadsNew = AXTextProvider::string({recovery.range.location, recovery.writtenLength},
                                                        write.element) == write.newText;
    const Action decision = decide(selected, rangeReadsExpected, writtenReadsNew);
    std::optional<TextRange> target;
    if (decision == Action::moveToDestination) {
        target = TextRange{recovery.destination, 0};
    } else if (decision == Action::restorePrevious) {
        target = recovery.previousSelection;
    }
    // Any other decision leaves the target empty and the selection untouched. The caller gets the
    // decision itself, not the outcome of this call.
    if (target) {
        AX::setSelectedTextRange(write.element, *target);
    }
    return decision;
}

} // namespace

Action ActiveWrite::recover() const {
    return recoverWith(*this, [this](auto... readings) { return recovery.action(readings...); });
}

Action ActiveWrite::recoverAfterInput() const {
    return recoverWith(*this, [this](auto... readings) { return recovery.actionAfterInput(readings...); });
}

} // namespace tazel
