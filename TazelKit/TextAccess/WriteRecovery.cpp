/*
 * Decides where the selection of a written field belongs once a write has failed or been cut
 * short. `owns` first filters out selections that the write cannot explain. `action` then picks a
 * move from two readings of the field, and `actionAfterInput` puts a stricter rule for carets in
 * front of it. Nothing here touches the field: the result is a decision for the caller to carry
 * out.
 */
#include "TazelKit/TextAccess/WriteRecovery.h"

namespace tazel {

using Action = WriteRecovery::Action;

bool WriteRecovery::owns(TextRange selection) const {
    const qsizetype l = selection.location;
    const qsizetype n = selection.length;
    // With `range` {5, 3} and `writtenLength` 4, the selections {5, 0}, {5, 3}, {5, 4} and the
    // caret {9, 0} are owned.
    if (l == range.location && (n == 0 || n == range.length || n == writtenLength)) {
        return true;
    }
    if (n == 0 && (l == range.location + writtenLength || l == destination)) {
        return true;
    }
    return previousSelection && selection == *previousSelection;
}

Action WriteRecovery::action(std::optional<TextRange> selected, bool rangeReadsExpected,
                             bool writtenReadsNew) const {
    if (!selected || !owns(*selected)) {
        return Action::none;
    }
    // Tested before the old text, so the caret move wins when both readings are true.
    if (writtenReadsNew) {
        return *selected == TextRange{destination, 0} ? Action::none : Action::moveToDestination;
    }
    if (!rangeReadsExpected || !previousSelection || *previousSelection == *selected) {
        return Action::none;
    }
    return Action::restorePrevious;
}

Action WriteRecovery::actionAfterInput(std::optional<TextRange> selected, bool rangeReadsExpected,
                                       bool writtenReadsNew) const {
    if (!selected || selected->length == 0) {
        return Action::none; // a caret: where the user's typing put it
    }
    return action(selected, rangeReadsExpected, writtenReadsNew);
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

} // namespace tazel
