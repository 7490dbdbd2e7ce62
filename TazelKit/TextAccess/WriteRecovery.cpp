#include "TazelKit/TextAccess/WriteRecovery.h"

#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"

namespace tazel {

using Action = AXTextProvider::WriteRecovery::Action;

bool AXTextProvider::WriteRecovery::owns(TextRange selection) const {
    const qsizetype l = selection.location;
    const qsizetype n = selection.length;
    if (l == range.location && (n == 0 || n == range.length || n == writtenLength)) {
        return true;
    }
    if (n == 0 && (l == range.location + writtenLength || l == destination)) {
        return true;
    }
    return previousSelection && selection == *previousSelection;
}

Action AXTextProvider::WriteRecovery::action(std::optional<TextRange> selected, bool rangeReadsExpected,
                                             bool writtenReadsNew) const {
    if (!selected || !owns(*selected)) {
        return Action::none;
    }
    if (writtenReadsNew) {
        return *selected == TextRange{destination, 0} ? Action::none : Action::moveToDestination;
    }
    if (!rangeReadsExpected || !previousSelection || *previousSelection == *selected) {
        return Action::none;
    }
    return Action::restorePrevious;
}

QString toString(Action action) {
    switch (action) {
    case Action::none:
        return QStringLiteral("none");
    case Action::restorePrevious:
        return QStringLiteral("restorePrevious");
    case Action::moveToDestination:
        return QStringLiteral("moveToDestination");
    }
    return QStringLiteral("none");
}

Action AXTextProvider::ActiveWrite::recover() const {
    const std::optional<TextRange> selected = AX::selectedTextRange(element);
    const bool rangeReadsExpected = string(recovery.range, element) == expected;
    const bool writtenReadsNew =
        string({recovery.range.location, recovery.writtenLength}, element) == newText;
    const Action decision = recovery.action(selected, rangeReadsExpected, writtenReadsNew);
    std::optional<TextRange> target;
    if (decision == Action::moveToDestination) {
        target = TextRange{recovery.destination, 0};
    } else if (decision == Action::restorePrevious) {
        target = recovery.previousSelection;
    }
    if (target) {
        if (const std::optional<AXAttributeValue> value = AXAttributeValue::make(*target)) {
            element->setAttributeValue(QStringLiteral("AXSelectedTextRange"), *value);
        }
    }
    return decision;
}

void AXTextProvider::ActiveWrite::interrupt() {
    if (interrupted) {
        return;
    }
    interrupted = true;
    const Action decision = recover();
    qCInfo(Log::textAccess, "Write interrupted by input; caret recovery: %s",
           qUtf8Printable(toString(decision)));
}

std::shared_ptr<AXTextProvider::ActiveWrite>& AXTextProvider::activeWriteSlot() {
    static std::shared_ptr<ActiveWrite> slot;
    return slot;
}

std::shared_ptr<AXTextProvider::ActiveWrite> AXTextProvider::activeWrite() {
    return activeWriteSlot();
}

void AXTextProvider::interruptActiveWrite() {
    // A copy: the recovery may not release the record under its own feet.
    if (const std::shared_ptr<ActiveWrite> current = activeWriteSlot()) {
        current->interrupt();
    }
}

} // namespace tazel
