#pragma once

#include "Platform/AXObserver.h"
#include "Platform/Linux/AtspiSession.h"

#include <memory>

namespace tazel {

// Notifications of one application from AT-SPI events, delivered on the main thread. Any
// notification name may be registered; those AT-SPI has no event for never arrive (see the
// table in LinuxAccessibility.h).
class LinuxAXObserver : public AXObserver {
public:
    LinuxAXObserver(std::shared_ptr<AtspiSession> session, qint32 pid, Callback callback);
    ~LinuxAXObserver() override;

    AXError addNotification(const AXElement& element, const QString& notification) override;
    AXError removeNotification(const AXElement& element, const QString& notification) override;

private:
    // The registration for an element of this observer's application, or nothing.
    std::optional<AtspiSession::Registration> registrationFor(const AXElement& element,
                                                              const QString& notification) const;

    std::shared_ptr<AtspiSession> session_;
    std::shared_ptr<AtspiSession::ObserverState> state_;
};

} // namespace tazel
