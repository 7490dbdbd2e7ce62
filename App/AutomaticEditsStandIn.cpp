/*
 * Connects the policy store's change signal to the engine's invalidate, through a subscription
 * kept as a member.
 */
#include "App/AutomaticEditsStandIn.h"

#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/Zub/AutomaticEditEngine.h"

namespace tazel {

AutomaticEditsStandIn::AutomaticEditsStandIn(std::shared_ptr<AutomaticEditEngine> engine,
                                             AppPolicyStore& policies)
    : engine_(std::move(engine)) {
    // Held weakly so that the subscription does not itself keep the engine alive.
    const std::weak_ptr<AutomaticEditEngine> weak = engine_;
    policyChanges_ = policies.objectWillChange().subscribe([weak] {
        if (const auto engine = weak.lock()) {
            engine->invalidate();
        }
    });
}

} // namespace tazel
