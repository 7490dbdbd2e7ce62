/*
 * Ties the abstract scheduler to its clock-driven implementation, so callers depend on the
 * interface alone.
 */
#include "TazelKit/Overlay/OverlayScheduler.h"

#include "TazelKit/Overlay/ClockOverlayScheduler.h"

namespace tazel {

std::shared_ptr<OverlayScheduler> OverlayScheduler::system(Clock& clock) {
    return std::make_shared<ClockOverlayScheduler>(clock);
}

} // namespace tazel
