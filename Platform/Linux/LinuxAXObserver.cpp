#include "Platform/Linux/LinuxAXObserver.h"

#include "Platform/Linux/LinuxAXElement.h"

#include <algorithm>

namespace tazel {

LinuxAXObserver::LinuxAXObserver(std::shared_ptr<AtspiSession> session, qint32 pid, Callback callback)
    : session_(std::move(session))
    , state_(std::make_shared<AtspiSession::ObserverState>()) {
    state_->pid = pid;
    state_->callback = std::move(callback);
    session_->addObserver(state_);
}

LinuxAXObserver::~LinuxAXObserver() {
    std::lock_guard lock(state_->mutex);
    state_->registrations.clear();
}

std::optional<AtspiSession::Registration>
LinuxAXObserver::registrationFor(const AXElement& element, const QString& notification) const {
    const auto* target = dynamic_cast<const LinuxAXElement*>(element.get());
    if (target == nullptr) {
        return std::nullopt;
    }
    switch (target->kind()) {
    case LinuxAXElement::Kind::systemWide:
        return std::nullopt;
    case LinuxAXElement::Kind::application:
        if (target->knownPid() != state_->pid) {
            return std::nullopt;
        }
        return AtspiSession::Registration{AtspiAddress{}, notification};
    case LinuxAXElement::Kind::object:
        break;
    }
    if (target->knownPid() && target->knownPid() != state_->pid) {
        return std::nullopt;
    }
    return AtspiSession::Registration{target->address(), notification};
}

AXError LinuxAXObserver::addNotification(const AXElement& element, const QString& notification) {
    const auto registration = registrationFor(element, notification);
    if (!registration) {
        return AXError::illegalArgument;
    }
    std::lock_guard lock(state_->mutex);
    auto& list = state_->registrations;
    const bool known = std::any_of(list.begin(), list.end(), [&](const AtspiSession::Registration& entry) {
        return entry.element == registration->element && entry.notification == notification;
    });
    if (known) {
        return AXError::notificationAlreadyRegistered;
    }
    list.push_back(*registration);
    return AXError::success;
}

AXError LinuxAXObserver::removeNotification(const AXElement& element, const QString& notification) {
    const auto registration = registrationFor(element, notification);
    if (!registration) {
        return AXError::illegalArgument;
    }
    std::lock_guard lock(state_->mutex);
    const auto removed = std::erase_if(state_->registrations, [&](const AtspiSession::Registration& entry) {
        return entry.element == registration->element && entry.notification == notification;
    });
    return removed > 0 ? AXError::success : AXError::notificationNotRegistered;
}

} // namespace tazel
