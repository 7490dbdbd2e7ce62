#include "TazelKit/TextAccess/TextAccessError.h"

#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/AXAttributes.h"

namespace tazel {

TextAccessError TextAccessError::unsupportedElement(std::optional<QString> role) {
    return TextAccessError(Case::unsupportedElement, std::move(role));
}

TextAccessError TextAccessError::disabledForApp(const QString& name) {
    return TextAccessError(Case::disabledForApp, name);
}

TextAccessError TextAccessError::accessibility(const QString& what) {
    return TextAccessError(Case::accessibility, what);
}

TextAccessError TextAccessError::noClipboardKeys(const QString& name) {
    return TextAccessError(Case::noClipboardKeys, name);
}

TextAccessError TextAccessError::notResponding() {
    return accessibility(QStringLiteral("the application is not responding"));
}

TextAccessError TextAccessError::failedWrite(const QString& attribute, AXError error) {
    qCInfo(Log::textAccess, "Writing %s failed with AXError %d", qUtf8Printable(attribute), code(error));
    switch (error) {
    case AXError::cannotComplete:
        return notResponding();
    case AXError::invalidUIElement:
        return TextAccessError(Case::focusChanged);
    default:
        break;
    }
    QString change = QStringLiteral("the change");
    if (attribute == AXAttributeName::selectedTextRange) {
        change = QStringLiteral("selecting the text");
    } else if (attribute == AXAttributeName::selectedText) {
        change = QStringLiteral("replacing the selected text");
    } else if (attribute == AXAttributeName::value) {
        change = QStringLiteral("setting the text");
    }
    return accessibility(QStringLiteral("the application did not allow ") + change);
}

QString TextAccessError::errorDescription() const {
    switch (case_) {
    case Case::unsupportedElement:
        return QStringLiteral("Focused element is not a text field (") +
               payload_.value_or(QStringLiteral("unknown")) + QStringLiteral(").");
    case Case::disabledForApp:
        return QStringLiteral("Tazel is disabled for ") + payload_.value_or(QString()) + QStringLiteral(".");
    case Case::accessibility:
        return QStringLiteral("Accessibility error: ") + payload_.value_or(QString());
    case Case::notTrusted:
        return QStringLiteral("Tazel needs Accessibility permission.");
    case Case::noFocusedApplication:
        return QStringLiteral("No frontmost application.");
    case Case::noFocusedElement:
        return QStringLiteral("No focused text field.");
    case Case::secureField:
        return QStringLiteral("Password fields are never touched.");
    case Case::readOnlyElement:
        return QStringLiteral("Focused text is read-only via Accessibility.");
    case Case::emptyText:
        return QStringLiteral("Nothing to fix.");
    case Case::focusChanged:
        return QStringLiteral("Focus changed, nothing written.");
    case Case::textChanged:
        return QStringLiteral("Text changed. Use your shortcut again when ready.");
    case Case::pasteboardTimeout:
        return QStringLiteral("Couldn't read text from this app.");
    case Case::unsupportedTextLayout:
        return QStringLiteral("Couldn\u2019t safely edit this formatting. Select a paragraph and try again.");
    case Case::writeVerificationFailed:
        return QStringLiteral("Couldn't verify the change. Check the field.");
    case Case::noClipboardKeys:
        return payload_.value_or(QString()) +
               QStringLiteral(" has no copy and paste shortcuts Tazel can use.");
    case Case::unanswered:
        return QStringLiteral("This app didn't respond. Nothing was changed.");
    }
    return {};
}

bool TextAccessError::retiresAutomaticWrites() const {
    switch (case_) {
    case Case::unsupportedElement:
    case Case::accessibility:
    case Case::readOnlyElement:
    case Case::unsupportedTextLayout:
    case Case::writeVerificationFailed:
        return true;
    default:
        return false;
    }
}

QString TextAccessError::caseName() const {
    switch (case_) {
    case Case::unsupportedElement:
        return QStringLiteral("unsupportedElement");
    case Case::disabledForApp:
        return QStringLiteral("disabledForApp");
    case Case::accessibility:
        return QStringLiteral("accessibility");
    case Case::notTrusted:
        return QStringLiteral("notTrusted");
    case Case::noFocusedApplication:
        return QStringLiteral("noFocusedApplication");
    case Case::noFocusedElement:
        return QStringLiteral("noFocusedElement");
    case Case::secureField:
        return QStringLiteral("secureField");
    case Case::readOnlyElement:
        return QStringLiteral("readOnlyElement");
    case Case::emptyText:
        return QStringLiteral("emptyText");
    case Case::focusChanged:
        return QStringLiteral("focusChanged");
    case Case::textChanged:
        return QStringLiteral("textChanged");
    case Case::pasteboardTimeout:
        return QStringLiteral("pasteboardTimeout");
    case Case::unsupportedTextLayout:
        return QStringLiteral("unsupportedTextLayout");
    case Case::writeVerificationFailed:
        return QStringLiteral("writeVerificationFailed");
    case Case::noClipboardKeys:
        return QStringLiteral("noClipboardKeys");
    case Case::unanswered:
        return QStringLiteral("unanswered");
    }
    return {};
}

} // namespace tazel
