/*
 * Keeps the observers of the compositing state and passes each reported change on to them.
 */
#include "Platform/WindowCompositing.h"

namespace tazel {

ObservationTokenPtr WindowCompositing::observe(std::function<void(bool active)> changed) {
    return observers_.add(std::move(changed));
}

void WindowCompositing::notifyChanged(bool active) const {
    observers_.notify(active);
}

} // namespace tazel
