#include "Platform/Linux/LinuxAXElement.h"

#include "Platform/Linux/AtspiElementAccess.h"

#include <QHash>

namespace tazel {

AXElement LinuxAXElement::systemWide(std::shared_ptr<AtspiSession> session, FrontmostProcess frontmost) {
    std::shared_ptr<LinuxAXElement> element(new LinuxAXElement(std::move(session), Kind::systemWide));
    element->frontmost_ = std::move(frontmost);
    return element;
}

AXElement LinuxAXElement::application(std::shared_ptr<AtspiSession> session, qint32 pid) {
    std::shared_ptr<LinuxAXElement> element(new LinuxAXElement(std::move(session), Kind::application));
    element->pid_ = pid;
    return element;
}

AXElement LinuxAXElement::object(std::shared_ptr<AtspiSession> session, AtspiHandle handle,
                                 std::optional<qint32> pid) {
    if (!handle) {
        return nullptr;
    }
    std::shared_ptr<LinuxAXElement> element(new LinuxAXElement(std::move(session), Kind::object));
    element->pid_ = pid;
    element->address_ = AtspiSession::addressOf(handle.get());
    element->handle_ = std::move(handle);
    return element;
}

LinuxAXElement::LinuxAXElement(std::shared_ptr<AtspiSession> session, Kind kind)
    : session_(std::move(session))
    , kind_(kind) {
}

namespace {

// How long the application is given to answer the requests of a write that changes its text. A
// slow or busy application finishes the write meanwhile; one that stays silent longer is hung.
constexpr std::chrono::seconds writePatience{15};

} // namespace

std::string LinuxAXElement::peer() const {
    // A stopped application is recognised by its process where known, else by its bus name; the
    // system-wide element speaks for the frontmost application.
    std::optional<qint32> pid = pid_;
    if (kind_ == Kind::systemWide && frontmost_) {
        pid = frontmost_();
    }
    return pid ? "pid:" + std::to_string(*pid) : address_.busName;
}

template <class T>
AXResult<T> LinuxAXElement::onThread(std::function<AXResult<T>()> job) const {
    if (!session_->connected()) {
        return AXResult<T>::failure(AXError::apiDisabled);
    }
    return session_->dispatcher().call<T>(peer(), std::move(job));
}

AXError LinuxAXElement::changeText(const QString& attribute, const AXAttributeValue& value) const {
    if (!session_->connected()) {
        return AXError::apiDisabled;
    }
    std::function<void(std::function<void(AXError)>)> start = [self = shared_from_this(), attribute,
                                                               value](std::function<void(AXError)> done) {
        AtspiElementAccess::changeText(*self, attribute, value, std::move(done));
    };
    return session_->dispatcher().exchange(peer(), std::move(start), writePatience);
}

AXResult<AXAttributeValue> LinuxAXElement::copyAttributeValue(const QString& attribute) const {
    return onThread<AXAttributeValue>(
        [self = shared_from_this(), attribute] { return AtspiElementAccess::read(*self, attribute); });
}

AXError LinuxAXElement::setAttributeValue(const QString& attribute, const AXAttributeValue& value) const {
    if (AtspiElementAccess::changesText(attribute)) {
        return changeText(attribute, value);
    }
    return onThread<bool>([self = shared_from_this(), attribute, value] {
               const AXError error = AtspiElementAccess::write(*self, attribute, value);
               return AXResult<bool>{error, error == AXError::success};
           })
        .error;
}

AXResult<bool> LinuxAXElement::isAttributeSettable(const QString& attribute) const {
    return onThread<bool>(
        [self = shared_from_this(), attribute] { return AtspiElementAccess::settable(*self, attribute); });
}

AXResult<QStringList> LinuxAXElement::copyAttributeNames() const {
    return onThread<QStringList>([self = shared_from_this()] { return AtspiElementAccess::names(*self); });
}

AXResult<AXAttributeValue>
LinuxAXElement::copyParameterizedAttributeValue(const QString& attribute,
                                                const AXAttributeValue& parameter) const {
    if (attribute == AtspiElementAccess::replaceRangeWithText) {
        const AXError error = changeText(attribute, parameter);
        return error == AXError::success ? AXResult<AXAttributeValue>{AXError::success, true}
                                         : AXResult<AXAttributeValue>::failure(error);
    }
    return onThread<AXAttributeValue>([self = shared_from_this(), attribute, parameter] {
        return AtspiElementAccess::readParameterized(*self, attribute, parameter);
    });
}

AXResult<QStringList> LinuxAXElement::copyParameterizedAttributeNames() const {
    return onThread<QStringList>(
        [self = shared_from_this()] { return AtspiElementAccess::parameterizedNames(*self); });
}

AXResult<qint32> LinuxAXElement::pid() const {
    if (pid_) {
        return {AXError::success, *pid_};
    }
    return onThread<qint32>([self = shared_from_this()] { return AtspiElementAccess::pid(*self); });
}

bool LinuxAXElement::isSameElement(const AXUIElement& other) const {
    const auto* peer = dynamic_cast<const LinuxAXElement*>(&other);
    if (peer == nullptr || peer->kind_ != kind_) {
        return false;
    }
    switch (kind_) {
    case Kind::systemWide:
        return true;
    case Kind::application:
        return pid_ == peer->pid_;
    case Kind::object:
        break;
    }
    return address_ == peer->address_;
}

size_t LinuxAXElement::identityHash() const {
    switch (kind_) {
    case Kind::systemWide:
        return 1;
    case Kind::application:
        return qHash(pid_.value_or(0), 2);
    case Kind::object:
        break;
    }
    return qHash(QByteArray::fromStdString(address_.busName + '\n' + address_.path));
}

} // namespace tazel
