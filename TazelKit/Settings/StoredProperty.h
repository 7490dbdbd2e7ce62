#pragma once

#include "TazelKit/Support/Published.h"
#include "TazelKit/Support/Signal.h"
#include "TazelKit/Support/Subscription.h"

#include <functional>
#include <utility>

namespace tazel {

// A published property of a store that is written through to the store's backing on every
// assignment. `set` publishes first (the store's change signal, then the subscribers with the
// new value while `value()` still reads the old one), stores the value, then runs the store's
// did-set step, which usually writes the key.
//
//     StoredProperty<bool> showHUD{true, &objectWillChange, [this](auto& p) { write(p.value()); }};
//     store.showHUD.set(false);
//     Subscription s = store.showHUD.subscribe([](const bool& on) { ... });
template <typename T>
class StoredProperty {
public:
    using DidSet = std::function<void(StoredProperty&)>;

    StoredProperty(T initial, const Signal<>* storeWillChange, DidSet didSet = {})
        : published_(std::move(initial), storeWillChange)
        , didSet_(std::move(didSet)) {}
    StoredProperty(const StoredProperty&) = delete;
    StoredProperty& operator=(const StoredProperty&) = delete;

    const T& value() const { return published_.value(); }
    operator const T&() const { return value(); }

    // An assignment: publish, store, then the did-set step. Equal values publish again.
    void set(T newValue) {
        published_.set(std::move(newValue));
        if (didSet_) {
            didSet_(*this);
        }
    }

    // Publishes and stores a value without running the did-set step again: for the did-set step
    // itself, when it corrects the value it was given.
    void setFromDidSet(T newValue) { published_.set(std::move(newValue)); }

    // A starting value: stored without publishing or running the did-set step.
    void setInitial(T newValue) { published_.setSilently(std::move(newValue)); }

    // The subscriber hears the current value at once, then every assignment.
    Subscription subscribe(std::function<void(const T&)> callback) const {
        return published_.subscribe(std::move(callback));
    }
    const Published<T>& publisher() const { return published_; }

private:
    Published<T> published_;
    DidSet didSet_;
};

} // namespace tazel
