/*
 * Answers two questions about an element through the AX helpers: whether it can be followed as a
 * text field, and what its count, caret, selection and value hash are now. It keeps nothing
 * between calls, so each answer is a fresh read.
 */
#include "TazelKit/Focus/FocusObservationAccess.h"

#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AXTextProvider.h"

#include <QHash>

namespace tazel {

namespace {
const QString secureTextField = QStringLiteral("AXSecureTextField");
} // namespace

void SystemFocusObservationAccess::enableAccessibility(const AppRef& app) {
    if (!app) {
        return;
    }
    const AXElement element = accessibility_.applicationElement(app->processIdentifier());
    if (!element) {
        return;
    }
    element->setAttributeValue(AXExtraAttribute::manualAccessibility, true);
    element->setAttributeValue(AXExtraAttribute::enhancedUserInterface, true);
}

bool SystemFocusObservationAccess::isEditable(const AXElement& element) {
    const auto role = AX::role(element);
    const auto subrole = AX::subrole(element);
    if (role == secureTextField || subrole == secureTextField) {
        return false;
    }
    // A known text role settles it; another role qualifies only when the element has a string
    // value and lets its selected text be set.
    if (role && AXTextProvider::editableRoles().contains(*role)) {
        return true;
    }
    if (AX::attributeIfPresent<QString>(element, QStringLiteral("AXValue"))) {
        return AX::isSettable(element, QStringLiteral("AXSelectedText"));
    }
    return false;
}

FocusChangeSignal SystemFocusObservationAccess::signal(const AXElement& element,
                                                       std::optional<qint64> maximumLength) {
    FocusChangeSignal result;
    if (const auto range = AX::selectedTextRange(element)) {
        result.caret = range->location;
        result.selectionLength = range->length;
    }
    result.characterCount = AX::attributeIfPresent<qint64>(element, QStringLiteral("AXNumberOfCharacters"));
    // A missing count does not hold the value back: with a limit of 1000, a count of 1000 or none
    // is hashed, while 1001 leaves the hash absent.
    if (!maximumLength || !result.characterCount || *result.characterCount <= *maximumLength) {
        if (const auto value = AX::attributeIfPresent<QString>(element, QStringLiteral("AXValue"))) {
            result.valueHash = qHash(*value);
        }
    }
    return result;
}

} // namespace tazel
