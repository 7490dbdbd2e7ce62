#pragma once

#include "Platform/AXUIElement.h"
#include "Platform/Accessibility.h"
#include "TazelKit/TextAccess/AXAttributeError.h"

#include <QRectF>
#include <QStringList>

#include <optional>
#include <type_traits>

namespace tazel::AXExtraAttribute {
// Two attributes the platform headers do not declare; set on an application element they make
// some applications build their element tree.
inline const QString manualAccessibility = QStringLiteral("AXManualAccessibility");
inline const QString enhancedUserInterface = QStringLiteral("AXEnhancedUserInterface");
} // namespace tazel::AXExtraAttribute

// The attributes through which a text field is read and written.
namespace tazel::AXAttributeName {
inline const QString value = QStringLiteral("AXValue");
inline const QString selectedText = QStringLiteral("AXSelectedText");
inline const QString selectedTextRange = QStringLiteral("AXSelectedTextRange");
inline const QString focused = QStringLiteral("AXFocused");
} // namespace tazel::AXAttributeName

// The typed layer over Accessibility elements through which the program reads and writes other
// applications' elements. `attribute` and `setAttribute` throw `AXAttributeError`; every other
// operation reports failure as an absent result. Nothing here retries or waits.
namespace tazel::AX {

// How a value converts to a type: the value when it is of that kind, else nothing.
template <class T>
struct Conversion;

template <>
struct Conversion<AXAttributeValue> {
    static std::optional<AXAttributeValue> from(const AXAttributeValue& v) { return v; }
};
template <>
struct Conversion<QString> {
    static std::optional<QString> from(const AXAttributeValue& v) { return v.string(); }
};
template <>
struct Conversion<bool> {
    static std::optional<bool> from(const AXAttributeValue& v) { return v.boolean(); }
};
template <>
struct Conversion<qint64> {
    static std::optional<qint64> from(const AXAttributeValue& v) { return v.integer(); }
};
template <>
struct Conversion<TextRange> {
    static std::optional<TextRange> from(const AXAttributeValue& v) { return v.range(); }
};
template <>
struct Conversion<QRectF> {
    static std::optional<QRectF> from(const AXAttributeValue& v) { return v.rect(); }
};
template <>
struct Conversion<AXTextMarkerRange> {
    static std::optional<AXTextMarkerRange> from(const AXAttributeValue& v) { return v.textMarkerRange(); }
};
template <>
struct Conversion<AXElement> {
    static std::optional<AXElement> from(const AXAttributeValue& v) {
        if (AXElement element = v.element()) {
            return element;
        }
        return std::nullopt;
    }
};
template <>
struct Conversion<QStringList> {
    static std::optional<QStringList> from(const AXAttributeValue& v);
};

template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {
    using Inner = U;
};

// Copies an attribute as `T`. A platform error throws AXAttributeError(name, error); a value that
// is not a `T` throws AXAttributeError(name, -25201). With `T` = std::optional<U>, an absent value
// gives nothing and a value of another type still throws.
template <class T>
T attribute(const AXElement& element, const QString& name) {
    const AXResult<AXAttributeValue> result =
        element ? element->copyAttributeValue(name)
                : AXResult<AXAttributeValue>::failure(AXError::invalidUIElement);
    if (!result.ok()) {
        throw AXAttributeError(name, result.error);
    }
    if constexpr (IsOptional<T>::value) {
        if (result.value.isNull()) {
            return std::nullopt;
        }
        if (auto converted = Conversion<typename IsOptional<T>::Inner>::from(result.value)) {
            return converted;
        }
    } else {
        if (auto converted = Conversion<T>::from(result.value)) {
            return *converted;
        }
    }
    throw AXAttributeError(name, AXError::illegalArgument);
}

// `attribute` with every error turned into nothing.
template <class T>
std::optional<T> attributeIfPresent(const AXElement& element, const QString& name) {
    try {
        return attribute<std::optional<T>>(element, name);
    } catch (const AXAttributeError&) {
        return std::nullopt;
    }
}

// Sets an attribute; a platform error throws AXAttributeError(name, error).
void setAttribute(const AXElement& element, const QString& name, const AXAttributeValue& value);

// True only when the platform answers without error and reports the attribute settable.
bool isSettable(const AXElement& element, const QString& name);

std::optional<QString> role(const AXElement& element);
std::optional<QString> subrole(const AXElement& element);
// "AXSelectedTextRange" when it reads as a range value.
std::optional<TextRange> selectedTextRange(const AXElement& element);
// Sets "AXSelectedTextRange" and answers the platform's result; illegalArgument when the range
// makes no range value.
AXError setSelectedTextRange(const AXElement& element, TextRange range);
std::optional<qint32> pid(const AXElement& element);

// A parameterized attribute as `T`; nothing on any platform error or when the value is not a `T`.
template <class T>
std::optional<T> parameterizedAttribute(const AXElement& element, const QString& name,
                                        const AXAttributeValue& parameter) {
    if (!element) {
        return std::nullopt;
    }
    const AXResult<AXAttributeValue> result = element->copyParameterizedAttributeValue(name, parameter);
    if (!result.ok()) {
        return std::nullopt;
    }
    return Conversion<T>::from(result.value);
}

// "AXBoundsForRange" of a range, in Accessibility screen coordinates (origin top left).
std::optional<QRectF> bounds(const AXElement& element, TextRange range);

} // namespace tazel::AX
