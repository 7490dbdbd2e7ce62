#pragma once

#include <QtGlobal>

namespace tazel {

// The Accessibility interface's error codes, with the platform's values so that they read the same
// in logs and messages on every backend.
enum class AXError : qint32 {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211,
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

constexpr qint32 code(AXError error) {
    return static_cast<qint32>(error);
}

// The answer of one Accessibility call: an error code, and the value when the code is success.
template <class T>
struct AXResult {
    AXError error = AXError::success;
    T value{};

    bool ok() const { return error == AXError::success; }

    static AXResult failure(AXError code) { return AXResult{code, T{}}; }
};

} // namespace tazel
