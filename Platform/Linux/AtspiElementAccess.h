#pragma once

#include "Platform/AXAttributeValue.h"
#include "Platform/AXError.h"

#include <QStringList>

namespace tazel {

class LinuxAXElement;

// The attribute calls of LinuxAXElement, as they run on the AT-SPI thread.
namespace AtspiElementAccess {

AXResult<AXAttributeValue> read(const LinuxAXElement& element, const QString& attribute);
AXError write(const LinuxAXElement& element, const QString& attribute, const AXAttributeValue& value);
AXResult<bool> settable(const LinuxAXElement& element, const QString& attribute);
AXResult<QStringList> names(const LinuxAXElement& element);
AXResult<AXAttributeValue> readParameterized(const LinuxAXElement& element, const QString& attribute,
                                             const AXAttributeValue& parameter);
AXResult<QStringList> parameterizedNames(const LinuxAXElement& element);
AXResult<qint32> pid(const LinuxAXElement& element);

} // namespace AtspiElementAccess

} // namespace tazel
