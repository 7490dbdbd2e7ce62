#pragma once

#include "Platform/ObservationToken.h"
#include "Platform/ObserverList.h"

#include <functional>

namespace tazel {

// Whether a compositing manager draws the screen. Without one the window system shows a window's
// pixels as they are: what a translucent window leaves transparent comes out black, so the
// overlays then shape their windows to what they draw.
class WindowCompositing {
public:
    WindowCompositing() = default;
    WindowCompositing(const WindowCompositing&) = delete;
    WindowCompositing& operator=(const WindowCompositing&) = delete;
    virtual ~WindowCompositing() = default;

    virtual bool isActive() const = 0;
    // `changed` hears the new state on the main thread each time a compositing manager starts or
    // stops, for as long as the token lives.
    ObservationTokenPtr observe(std::function<void(bool active)> changed);

protected:
    // Tells every observer; `isActive()` already gives the new state.
    void notifyChanged(bool active) const;

private:
    ObserverList<bool> observers_;
};

} // namespace tazel
