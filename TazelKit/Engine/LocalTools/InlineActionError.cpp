/*
 * Turns the reason an inline action could not run into the sentence shown to the user. The text
 * depends on the stored kind alone, so errors that compare equal also read the same, and no detail
 * of the failing input is included.
 */
#include "TazelKit/Engine/LocalTools/InlineActionError.h"

namespace tazel {

QString InlineActionError::errorDescription() const {
    switch (kind_) {
    case invalidExpression:
        return QStringLiteral("Couldn't calculate that expression. Text left unchanged.");
    case emptyQuestion:
        return QStringLiteral("Write a question after @ask, then press the hotkey.");
    case emptyRewrite:
        return QStringLiteral("Add the text to rewrite after the command, then press the hotkey.");
    case emptyTransform:
        return QStringLiteral("Add the text to format after the command, then press the hotkey.");
    case invalidTranslation:
        return QStringLiteral("Use @translate Spanish: followed by the text to translate.");
    case incompatibleUnits:
        return QStringLiteral("Those units can't be converted. Text left unchanged.");
    case invalidTime:
        return QStringLiteral("Use a time like 2:30pm or 14:30. Text left unchanged.");
    case invalidDate:
        return QStringLiteral(
            "Use @date with something like tomorrow, next friday, in 3 weeks, or days until dec 25.");
    case unknownTimeZone:
        return QStringLiteral("Couldn't recognize that time zone or city. Text left unchanged.");
    }
    // Reached only if kind_ holds a value outside the enumerators, since each of those returns
    // above; the description is then empty.
    return {};
}

} // namespace tazel
