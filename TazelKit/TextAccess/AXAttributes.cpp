/*
 * Turns raw Accessibility answers into typed values and typed values into requests. Reads go
 * through the templates of the header, which check the element and convert the result; ranges are
 * packed into a value before they are sent. An empty element is treated as an invalid one and
 * never dereferenced.
 */
#include "TazelKit/TextAccess/AXAttributes.h"

namespace tazel::AX {

// One item that is not a string rejects the whole array, while an empty array gives an empty list.
std::optional<QStringList> Conversion<QStringList>::from(const AXAttributeValue& v) {
    const AXAttributeValue::Array* items = v.array();
    if (!items) {
        return std::nullopt;
    }
    QStringList strings;
    for (const AXAttributeValue& item : *items) {
        const auto text = item.string();
        if (!text) {
            return std::nullopt;
        }
        strings.append(*text);
    }
    return strings;
}

void setAttribute(const AXElement& element, const QString& name, const AXAttributeValue& value) {
    // An empty element takes the same throwing path as a platform error.
    const AXError error = element ? element->setAttributeValue(name, value) : AXError::invalidUIElement;
    if (error != AXError::success) {
        throw AXAttributeError(name, error);
    }
}

bool isSettable(const AXElement& element, const QString& name) {
    if (!element) {
        return false;
    }
    const AXResult<bool> result = element->isAttributeSettable(name);
    return result.ok() && result.value;
}

std::optional<QString> role(const AXElement& element) {
    return attributeIfPresent<QString>(element, QStringLiteral("AXRole"));
}

std::optional<QString> subrole(const AXElement& element) {
    return attributeIfPresent<QString>(element, QStringLiteral("AXSubrole"));
}

std::optional<TextRange> selectedTextRange(const AXElement& element) {
    // An error, an absent value and a value of another type all look the same to the caller.
    return attributeIfPresent<TextRange>(element, AXAttributeName::selectedTextRange);
}

AXError setSelectedTextRange(const AXElement& element, TextRange range) {
    // Packing comes first, so an unpackable range gives illegalArgument even when the element is
    // empty.
    const std::optional<AXAttributeValue> packed = AXAttributeValue::make(range);
    if (!packed) {
        return AXError::illegalArgument;
    }
    return element ? element->setAttributeValue(AXAttributeName::selectedTextRange, *packed)
                   : AXError::invalidUIElement;
}

std::optional<qint32> pid(const AXElement& element) {
    if (!element) {
        return std::nullopt;
    }
    const AXResult<qint32> result = element->pid();
    if (!result.ok()) {
        return std::nullopt;
    }
    return result.value;
}

std::optional<QRectF> bounds(const AXElement& element, TextRange range) {
    const auto packed = AXAttributeValue::make(range);
    if (!packed) {
        return std::nullopt;
    }
    return parameterizedAttribute<QRectF>(element, QStringLiteral("AXBoundsForRange"), *packed);
}

} // namespace tazel::AX
