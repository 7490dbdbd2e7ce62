#include "TazelKit/Overlay/OverlayScheduler.h"

#include "TazelKit/Overlay/ClockOverlayScheduler.h"

namespace tazel {

std::shared_ptr<OverlayScheduler> OverlayScheduler::system() {
    static const auto shared = std::make_shared<ClockOverlayScheduler>();
    return shared;
}

} // namespace tazel
