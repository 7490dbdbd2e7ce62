#include "Platform/WindowCompositing.h"

namespace tazel {

ObservationTokenPtr WindowCompositing::observe(std::function<void(bool active)> changed) {
    const int id = nextObserver_++;
    observers_->emplace(id, std::move(changed));
    return std::make_unique<ObservationToken>([weak = std::weak_ptr<Observers>(observers_), id] {
        if (const auto observers = weak.lock()) {
            observers->erase(id);
        }
    });
}

void WindowCompositing::notifyChanged(bool active) const {
    const Observers current = *observers_; // an observer may stop observing
    for (const auto& [id, observer] : current) {
        if (observers_->contains(id)) {
            observer(active);
        }
    }
}

} // namespace tazel
