#include "TazelKit/Overlay/OverlayScheduler.h"

#include "TazelKit/Overlay/ClockOverlayScheduler.h"

namespace tazel {

std::shared_ptr<OverlayScheduler> OverlayScheduler::system() {
    return std::make_shared<ClockOverlayScheduler>();
}

} // namespace tazel
