#pragma once

#include "Platform/AXAttributeValue.h"
#include "Platform/AXError.h"

#include <QStringList>

#include <functional>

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

// The writes that change a field's text: setting "AXValue" or "AXSelectedText" (`changesText`),
// and the parameterized "AXReplaceRangeWithText" (its parameter as `value`). Each goes to the
// application as one AtspiTextEdit; `done` gets the outcome once the application has answered,
// on the AT-SPI thread (at once when nothing could be sent).
inline const QString replaceRangeWithText = QStringLiteral("AXReplaceRangeWithText");
bool changesText(const QString& attribute);
void changeText(const LinuxAXElement& element, const QString& attribute, const AXAttributeValue& value,
                std::function<void(AXError)> done);

} // namespace AtspiElementAccess

} // namespace tazel
