#pragma once

#include "Platform/AXUIElement.h"

#include <functional>

namespace tazel {

// Receives Accessibility notifications ("AXValueChanged", "AXFocusedUIElementChanged", ...) of one
// application on the main thread. A registration on the application element receives the
// notification of any element of that application. Destroying the observer removes every
// registration; its callback is never called after that.
class AXObserver {
public:
    // The element the notification is about, and the notification's name.
    using Callback = std::function<void(const AXElement& element, const QString& notification)>;

    virtual ~AXObserver() = default;

    virtual AXError addNotification(const AXElement& element, const QString& notification) = 0;
    virtual AXError removeNotification(const AXElement& element, const QString& notification) = 0;
};

} // namespace tazel
