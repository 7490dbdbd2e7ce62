#pragma once

#include "Platform/AXError.h"
#include "TazelKit/Support/Error.h"

#include <QString>

namespace tazel {

// A typed Accessibility read or a write that failed: the attribute, and the platform's error code
// (or "illegal argument" when the value had the wrong type).
class AXAttributeError : public Error {
public:
    AXAttributeError(QString attribute, qint32 code) : attribute(std::move(attribute)), code(code) {}
    AXAttributeError(QString attribute, AXError error)
        : AXAttributeError(std::move(attribute), tazel::code(error)) {}

    QString errorDescription() const override {
        return QStringLiteral("Accessibility attribute ") + attribute +
               QStringLiteral(" failed with AXError ") + QString::number(code) + QStringLiteral(".");
    }

    QString attribute;
    qint32 code;
};

} // namespace tazel
