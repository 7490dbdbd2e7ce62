/*
 * Gives each rejection two texts, a full sentence for the user and the bare case name for the log.
 */
#include "TazelKit/Engine/Fix/FixEngineError.h"

namespace tazel {

QString FixEngineError::errorDescription() const {
    switch (kind_) {
    case Kind::implausibleResult:
        return QStringLiteral("The result looked wrong. Text left unchanged.");
    case Kind::emptyResult:
        return QStringLiteral("The model returned nothing. Text left unchanged.");
    case Kind::notACorrection:
        return QStringLiteral("The model replied instead of returning text. Text left unchanged.");
    case Kind::layoutChanged:
        return QStringLiteral("That correction would change your layout. Text left unchanged.");
    }
    // Reached only by a value outside the enumeration. Leaving out a `default` lets the compiler
    // warn when a new case has no message.
    return {};
}

QString FixEngineError::debugDescription() const {
    switch (kind_) {
    case Kind::implausibleResult:
        // The only case with numbers to show; the other factories leave both lengths at 0.
        return QStringLiteral("implausibleResult(%1, %2)").arg(originalLength_).arg(resultLength_);
    case Kind::emptyResult:
        return QStringLiteral("emptyResult");
    case Kind::notACorrection:
        return QStringLiteral("notACorrection");
    case Kind::layoutChanged:
        return QStringLiteral("layoutChanged");
    }
    return {};
}

} // namespace tazel
