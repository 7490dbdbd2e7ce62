/*
 * Every trigger ends in refuse(), which logs the reason and changes nothing; submit() gets there
 * through quickFix().
 */
#include "App/InstructionPanelStandIn.h"

#include "App/ActivityLock.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Zub/AutomaticEditEngine.h"
#include "TazelKit/Zub/InstructionProvider.h"

namespace tazel {

InstructionPanelStandIn::InstructionPanelStandIn(ActivityLock& activity,
                                                 std::shared_ptr<InstructionProvider> provider,
                                                 std::shared_ptr<AutomaticEditEngine> engine)
    : activity_(activity)
    , provider_(std::move(provider))
    , engine_(std::move(engine)) {
}

void InstructionPanelStandIn::refuse(const char* trigger) const {
    // This reason stands only when both checks pass. Busy is tested first, so allowed is not
    // called while the activity lock is busy, and an allowed that was never set refuses just as
    // one that returns false.
    const char* reason = "the instruction panel is not available";
    if (activity_.isBusy) {
        reason = "busy";
    } else if (!allowed || !allowed()) {
        reason = "not allowed";
    }
    qCInfo(Log::overlay, "%s ignored: %s", trigger, reason);
}

void InstructionPanelStandIn::show() {
    refuse("Instruction panel");
}

void InstructionPanelStandIn::quickFix() {
    refuse("Quick fix");
}

void InstructionPanelStandIn::submit() {
    // With no panel open there is no typed instruction: the submit is a quick fix.
    quickFix();
}

} // namespace tazel
