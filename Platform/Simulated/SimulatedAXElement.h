#pragma once

#include "Platform/AXUIElement.h"

#include <memory>

namespace tazel {

class SimulatedDesktop;
class SimulatedElement;

// A reference to a simulated element, as the Accessibility interface hands it out. It answers
// "invalid element" once the element or its application is gone, and "cannot complete" for an
// application without Accessibility. Every call is logged by the simulated Accessibility service.
class SimulatedAXElement : public AXUIElement {
public:
    SimulatedAXElement(SimulatedDesktop& desktop, std::weak_ptr<SimulatedElement> node);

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

    // The simulated element behind the reference, while it exists.
    std::shared_ptr<SimulatedElement> node() const { return node_.lock(); }

private:
    // The element when it can answer, else the error the call fails with.
    std::pair<std::shared_ptr<SimulatedElement>, AXError> reach() const;

    SimulatedDesktop& desktop_;
    std::weak_ptr<SimulatedElement> node_;
    quint64 identity_;
};

} // namespace tazel
