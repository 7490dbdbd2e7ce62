#pragma once

#include "TazelKit/Support/Signal.h"
#include "TazelKit/Support/Subscription.h"

#include <functional>
#include <utility>

namespace tazel {

// An observable property of a store, used on the main thread.
//
// Assigning a value with `set`, in this order:
//   1. the store's change signal (the one given to the constructor, if any) fires;
//   2. every subscriber receives the new value, while `value()` still reads the old one;
//   3. the new value is stored.
// No comparison is made: assigning an equal value notifies again. A new subscriber receives the
// current value at once, inside `subscribe`. A subscriber that assigns the property while being
// notified starts a nested assignment that completes first; the outer value is then stored last.
//
//     Signal<> objectWillChange;                       // the store's change signal
//     Published<bool> showHUD{true, &objectWillChange};
//     Subscription s = showHUD.subscribe([](const bool& on) { ... });
//     showHUD.set(false);
template <typename T>
class Published {
public:
    explicit Published(T initial, const Signal<>* storeWillChange = nullptr)
        : value_(std::move(initial))
        , storeWillChange_(storeWillChange) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const { return value_; }

    void set(T newValue) {
        if (storeWillChange_ != nullptr) {
            storeWillChange_->send();
        }
        subscribers_.send(newValue);
        value_ = std::move(newValue);
    }

    // Stores a value without notifying anyone (a store's starting values).
    void setSilently(T newValue) { value_ = std::move(newValue); }

    Subscription subscribe(std::function<void(const T&)> callback) const {
        callback(value_);
        return subscribers_.subscribe(std::move(callback));
    }

private:
    T value_;
    const Signal<>* storeWillChange_;
    Signal<T> subscribers_;
};

} // namespace tazel
