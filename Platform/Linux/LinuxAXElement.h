#pragma once

#include "Platform/AXUIElement.h"
#include "Platform/Linux/AtspiSession.h"

#include <functional>
#include <memory>
#include <optional>

namespace tazel {

// An Accessibility element of the real desktop: the system-wide element, the application element
// of a process, or one AT-SPI object. Every call runs on the AT-SPI thread within the time-out;
// see LinuxAccessibility.h for how the attributes map to AT-SPI. A call that outlives its
// time-out keeps the element alive until it ends on that thread.
class LinuxAXElement : public AXUIElement, public std::enable_shared_from_this<LinuxAXElement> {
public:
    enum class Kind { systemWide, application, object };

    // Answers the process of the frontmost application, for the system-wide element.
    using FrontmostProcess = std::function<std::optional<qint32>()>;

    static AXElement systemWide(std::shared_ptr<AtspiSession> session, FrontmostProcess frontmost);
    static AXElement application(std::shared_ptr<AtspiSession> session, qint32 pid);
    static AXElement object(std::shared_ptr<AtspiSession> session, AtspiHandle handle,
                            std::optional<qint32> pid);

    AXResult<AXAttributeValue> copyAttributeValue(const QString& attribute) const override;
    AXError setAttributeValue(const QString& attribute, const AXAttributeValue& value) const override;
    AXResult<bool> isAttributeSettable(const QString& attribute) const override;
    AXResult<QStringList> copyAttributeNames() const override;
    AXResult<AXAttributeValue>
    copyParameterizedAttributeValue(const QString& attribute,
                                    const AXAttributeValue& parameter) const override;
    AXResult<QStringList> copyParameterizedAttributeNames() const override;
    AXResult<qint32> pid() const override;
    bool isSameElement(const AXUIElement& other) const override;
    size_t identityHash() const override;

    Kind kind() const { return kind_; }
    // The AT-SPI object (objects only).
    AtspiAccessible* atspiObject() const { return handle_.get(); }
    const AtspiAddress& address() const { return address_; }
    const std::shared_ptr<AtspiSession>& session() const { return session_; }
    const FrontmostProcess& frontmostProcess() const { return frontmost_; }
    std::optional<qint32> knownPid() const { return pid_; }

private:
    LinuxAXElement(std::shared_ptr<AtspiSession> session, Kind kind);

    // Names the application the element's calls talk to.
    std::string peer() const;
    // Runs `job` on the AT-SPI thread, naming the application it talks to.
    template <class T>
    AXResult<T> onThread(std::function<AXResult<T>()> job) const;
    // A write that changes the field's text: sent to the application in one burst, its answer
    // awaited for as long as a slow application may take (AtspiElementAccess::changeText).
    AXError changeText(const QString& attribute, const AXAttributeValue& value) const;

    std::shared_ptr<AtspiSession> session_;
    Kind kind_;
    std::optional<qint32> pid_;
    AtspiAddress address_;
    FrontmostProcess frontmost_;
    AtspiHandle handle_; // released before the session
};

} // namespace tazel
