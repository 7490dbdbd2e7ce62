#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tazel {

// Fades a window's opacity with an ease-out curve. A new fade of the same window takes over from
// the opacity reached so far; the fade it replaces never completes.
class WindowFader {
public:
    virtual ~WindowFader() = default;

    // Fades `window` to `opacity` over `seconds` (0 sets it at once) and then calls `completion`,
    // always after returning.
    virtual void fade(QWidget& window, double opacity, double seconds, std::function<void()> completion) = 0;

    // A new fader that animates window opacity on the main loop.
    static std::shared_ptr<WindowFader> system();
};

} // namespace tazel
