#pragma once

#include "Platform/AXAttributeValue.h"
#include "Platform/AXError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tazel {

// A reference to one user-interface element of some application (a text field, a window, the
// application itself, or the system-wide element), as the Accessibility interface exposes it.
// Every call is a request to the owning application and may fail with that platform's error code;
// attribute names are the platform's strings ("AXValue", "AXSelectedTextRange", ...).
// References are shared (`AXElement`); two references may denote the same element, which
// `isSameElement` tells.
class AXUIElement {
public:
    virtual ~AXUIElement() = default;

    virtual AXResult<AXAttributeValue> copyAttributeValue(const QString& attribute) const = 0;
    virtual AXError setAttributeValue(const QString& attribute, const AXAttributeValue& value) const = 0;
    virtual AXResult<bool> isAttributeSettable(const QString& attribute) const = 0;
    virtual AXResult<QStringList> copyAttributeNames() const = 0;

    virtual AXResult<AXAttributeValue>
    copyParameterizedAttributeValue(const QString& attribute, const AXAttributeValue& parameter) const = 0;
    virtual AXResult<QStringList> copyParameterizedAttributeNames() const = 0;

    // The process that owns the element.
    virtual AXResult<qint32> pid() const = 0;

    // The platform's equality of elements, and a hash consistent with it.
    virtual bool isSameElement(const AXUIElement& other) const = 0;
    virtual size_t identityHash() const = 0;
};

// Equality of two possibly absent references: both absent, or both present and the same element.
inline bool sameElement(const AXElement& a, const AXElement& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->isSameElement(*b);
}

} // namespace tazel
