#pragma once

#include "TazelKit/Support/Subscription.h"

#include <functional>
#include <memory>
#include <vector>

namespace tazel {

// A list of callbacks called in the order they subscribed. Used on one thread (the stores use it
// on the main thread). Callbacks may subscribe or cancel, including themselves, while a value is
// being sent: a callback cancelled meanwhile is skipped, one added meanwhile first hears the next
// value. A subscription may outlive its signal.
template <typename... Args>
class Signal {
public:
    using Callback = std::function<void(const Args&...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Subscription subscribe(Callback callback) const {
        auto slot = std::make_shared<Slot>(Slot{std::move(callback), true});
        slots_->push_back(slot);
        std::weak_ptr<Slots> weakSlots = slots_;
        std::weak_ptr<Slot> weakSlot = slot;
        return Subscription([weakSlots, weakSlot] {
            const std::shared_ptr<Slot> slot = weakSlot.lock();
            if (!slot) {
                return;
            }
            slot->active = false;
            if (const std::shared_ptr<Slots> owner = weakSlots.lock()) {
                std::erase(*owner, slot);
            }
        });
    }

    void send(const Args&... args) const {
        const Slots snapshot = *slots_;
        for (const std::shared_ptr<Slot>& slot : snapshot) {
            if (slot->active) {
                slot->callback(args...);
            }
        }
    }

    bool hasSubscribers() const { return !slots_->empty(); }

private:
    struct Slot {
        Callback callback;
        bool active;
    };
    using Slots = std::vector<std::shared_ptr<Slot>>;
    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

} // namespace tazel
