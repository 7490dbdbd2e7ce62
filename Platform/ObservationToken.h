#pragma once

#include <functional>
#include <memory>

namespace tazel {

// Keeps a registration (an observer, a monitor, a notification handler) alive. Destroying the token
// removes the registration; nothing is delivered after that.
class ObservationToken {
public:
    explicit ObservationToken(std::function<void()> remove) : remove_(std::move(remove)) {}
    ~ObservationToken() {
        if (remove_) {
            remove_();
        }
    }
    ObservationToken(const ObservationToken&) = delete;
    ObservationToken& operator=(const ObservationToken&) = delete;

private:
    std::function<void()> remove_;
};

using ObservationTokenPtr = std::unique_ptr<ObservationToken>;

} // namespace tazel
