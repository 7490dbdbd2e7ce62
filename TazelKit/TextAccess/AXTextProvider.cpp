#include "TazelKit/TextAccess/AXTextProvider.h"

#include "TazelKit/Support/Log.h"
#include "TazelKit/Support/Unicode.h"
#include "TazelKit/TextAccess/AXAttributes.h"

#include <algorithm>

namespace tazel {

namespace {

const QString kFocusedElement = QStringLiteral("AXFocusedUIElement");
const QString kStringForRange = QStringLiteral("AXStringForRange");
const QString kSecure = QStringLiteral("AXSecureTextField");

bool isBlank(const QString& text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar unit) { return Unicode::isWhitespaceOrNewline(unit.unicode()); });
}

// The errors by which an element says it has no range reads.
bool meansNoRangeReads(AXError error) {
    return error == AXError::parameterizedAttributeUnsupported || error == AXError::notImplemented ||
           error == AXError::attributeUnsupported;
}

// The text of a range, and whether the application left the read unanswered.
struct RangeRead {
    std::optional<QString> text;
    bool unanswered = false;
};

RangeRead readRange(TextRange range, const AXElement& element) {
    if (range.location < 0 || range.length < 0 || !element) {
        return {};
    }
    const std::optional<AXAttributeValue> packed = AXAttributeValue::make(range);
    if (!packed) {
        return {};
    }
    const AXResult<AXAttributeValue> result =
        element->copyParameterizedAttributeValue(kStringForRange, *packed);
    if (meansNoRangeReads(result.error)) {
        const AXResult<AXAttributeValue> whole = element->copyAttributeValue(AXAttributeName::value);
        const std::optional<QString> value = whole.ok() ? whole.value.string() : std::nullopt;
        if (value && range.location <= value->size() && range.length <= value->size() - range.location) {
            return {value->mid(range.location, range.length)};
        }
        return {std::nullopt, whole.error == AXError::cannotComplete};
    }
    if (!result.ok()) {
        return {std::nullopt, result.error == AXError::cannotComplete};
    }
    return {result.value.string()};
}

// The focused element of an element (application or system-wide), when it also has a role.
AXElement focusedWithRole(const AXElement& owner) {
    AXElement focused = AX::attributeIfPresent<AXElement>(owner, kFocusedElement).value_or(nullptr);
    if (focused && AX::role(focused)) {
        return focused;
    }
    return nullptr;
}

} // namespace

const QStringList& AXTextProvider::editableRoles() {
    static const QStringList roles{QStringLiteral("AXTextField"), QStringLiteral("AXTextArea"),
                                   QStringLiteral("AXComboBox")};
    return roles;
}

AXTextProvider::AXTextProvider(Platform platform, std::shared_ptr<KeystrokeSender> keystrokes,
                               Pasteboard& pasteboard, WriteEngine& engine)
    : platform_(platform)
    , keystrokes_(std::move(keystrokes))
    , pasteboard_(pasteboard)
    , engine_(engine) {
}

bool AXTextProvider::isSecureField(const AXElement& element) {
    return AX::subrole(element) == kSecure || AX::role(element) == kSecure;
}

AXElement AXTextProvider::focusedElement(const AppRef& app) const {
    return focusedElement(platform_.accessibility, app);
}

AXElement AXTextProvider::focusedElement(Accessibility& accessibility, const AppRef& app) {
    const qint32 pid = app->processIdentifier();
    const AXElement appElement = accessibility.applicationElement(pid);
    if (AXElement focused = focusedWithRole(appElement)) {
        return focused;
    }
    appElement->setAttributeValue(AXExtraAttribute::manualAccessibility, true);
    appElement->setAttributeValue(AXExtraAttribute::enhancedUserInterface, true);
    if (AXElement focused = focusedWithRole(appElement)) {
        return focused;
    }
    const AXElement systemWide = accessibility.systemWideElement();
    AXElement focused = AX::attributeIfPresent<AXElement>(systemWide, kFocusedElement).value_or(nullptr);
    if (focused && AX::pid(focused) == pid) {
        return focused;
    }
    throw TextAccessError(TextAccessError::Case::noFocusedElement);
}

AppRef AXTextProvider::trustedTarget(std::optional<qint32> pid) const {
    using Case = TextAccessError::Case;
    if (!platform_.accessibility.isProcessTrusted(false)) {
        throw TextAccessError(Case::notTrusted);
    }
    AppRef target = pid ? platform_.workspace.runningApplication(*pid) : nullptr;
    if (!target) {
        target = platform_.workspace.frontmostApplication();
    }
    if (!target) {
        throw TextAccessError(Case::noFocusedApplication);
    }
    return target;
}

TextCapture AXTextProvider::capture(std::optional<qint32> pid) const {
    using Case = TextAccessError::Case;
    const AppRef target = trustedTarget(pid);
    const AXElement element = focusedElement(target);
    if (isSecureField(element)) {
        throw TextAccessError(Case::secureField);
    }
    const std::optional<QString> role = AX::role(element);
    if (!role || !editableRoles().contains(*role)) {
        if (AX::attributeIfPresent<QString>(element, AXAttributeName::value) &&
            AX::isSettable(element, AXAttributeName::selectedText)) {
            qCInfo(Log::textAccess, "Accepting non-standard editable role %s",
                   qUtf8Printable(role.value_or(QStringLiteral("nil"))));
        } else {
            throw TextAccessError::unsupportedElement(role);
        }
    }
    if (!AX::isSettable(element, AXAttributeName::selectedText)) {
        throw TextAccessError(Case::readOnlyElement);
    }
    // A read the application leaves unanswered fails the capture: taken for an empty selection it
    // would widen the fix to the whole field, taken for an empty value it would say there is
    // nothing to fix.
    const QString selected =
        answeredAttribute<QString>(element, AXAttributeName::selectedText).value_or(QString());
    const std::optional<TextRange> range =
        answeredAttribute<TextRange>(element, AXAttributeName::selectedTextRange);
    if (!selected.isEmpty()) {
        return TextCapture{selected, true, range, element, target, TextPath::ax};
    }
    const QString value = answeredAttribute<QString>(element, AXAttributeName::value).value_or(QString());
    if (isBlank(value)) {
        throw TextAccessError(Case::emptyText);
    }
    return TextCapture{value,   false,  range.value_or(TextRange{0, value.size()}),
                       element, target, TextPath::ax};
}

TextCapture AXTextProvider::scopedCapture(const TextCapture& capture, TextRange range) const {
    using Case = TextAccessError::Case;
    if (capture.path != TextPath::ax || !capture.element) {
        throw TextAccessError(Case::focusChanged);
    }
    if (range.location < 0 || range.length < 0 || range.location > capture.text.size() ||
        range.length > capture.text.size() - range.location) {
        throw TextAccessError(Case::unsupportedTextLayout);
    }
    TextRange absolute;
    if (capture.hadSelection && capture.selectedRange) {
        const std::optional<QString> current = string(*capture.selectedRange, capture.element);
        if (current != capture.text) {
            throw TextAccessError(Case::textChanged);
        }
        absolute = {capture.selectedRange->location + range.location, range.length};
    } else {
        std::optional<QString> value;
        try {
            value = AX::attribute<std::optional<QString>>(capture.element, AXAttributeName::value);
        } catch (const AXAttributeError&) {
            throw TextAccessError(Case::textChanged);
        }
        if (value != capture.text) {
            throw TextAccessError(Case::textChanged);
        }
        const std::optional<TextRange> selection = AX::selectedTextRange(capture.element);
        if (!selection || selection->length != 0) {
            throw TextAccessError(Case::focusChanged);
        }
        const std::optional<AXTextProjection> projection = textProjection(capture.element);
        if (!projection || projection->value != capture.text) {
            throw TextAccessError(Case::unsupportedTextLayout);
        }
        const std::optional<TextRange> mapped = projection->range(range);
        if (!mapped) {
            throw TextAccessError(Case::unsupportedTextLayout);
        }
        absolute = *mapped;
    }
    return TextCapture{capture.text.mid(range.location, range.length),
                       true,
                       absolute,
                       capture.element,
                       capture.app,
                       TextPath::ax};
}

bool AXTextProvider::offersRangeReplacement(const AXElement& element) {
    if (!element) {
        return false;
    }
    const AXResult<QStringList> names = element->copyParameterizedAttributeNames();
    return names.ok() && names.value.contains(QStringLiteral("AXReplaceRangeWithText"));
}

bool AXTextProvider::prefersDirectReplace(const AXElement& element) {
    if (!offersRangeReplacement(element)) {
        return false;
    }
    const AXResult<AXAttributeValue> marker =
        element->copyAttributeValue(QStringLiteral("AXStartTextMarker"));
    if (marker.ok() && !marker.value.isNull()) {
        return true;
    }
    try {
        const auto role = AX::attribute<std::optional<QString>>(element, QStringLiteral("AXRole"));
        return !role || !editableRoles().contains(*role);
    } catch (const AXAttributeError&) {
        return true;
    }
}

std::optional<QString> AXTextProvider::string(TextRange range, const AXElement& element) {
    return readRange(range, element).text;
}

std::optional<QString> AXTextProvider::answeredString(TextRange range, const AXElement& element) {
    RangeRead read = readRange(range, element);
    if (read.unanswered) {
        throw TextAccessError::notResponding();
    }
    return std::move(read.text);
}

std::optional<AXTextProjection> AXTextProvider::textProjection(const AXElement& element) {
    const std::optional<QString> value = AX::attributeIfPresent<QString>(element, AXAttributeName::value);
    if (!value) {
        return std::nullopt;
    }
    const qsizetype n = value->size();
    if (const std::optional<QString> whole = string({0, n}, element)) {
        return AXTextProjection::make(*value, *whole);
    }
    // The range text is shorter than the value: find its length by bisection.
    const auto probe = [&](qsizetype length) {
        const AXResult<AXAttributeValue> answer =
            element->copyParameterizedAttributeValue(kStringForRange, AXAttributeValue(TextRange{0, length}));
        if (answer.ok()) {
            return answer.value.string().has_value();
        }
        if (meansNoRangeReads(answer.error)) {
            const std::optional<QString> direct =
                AX::attributeIfPresent<QString>(element, AXAttributeName::value);
            return direct && direct->size() >= length;
        }
        return false;
    };
    qsizetype lo = 0;
    qsizetype hi = n;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo + 1) / 2;
        if (probe(mid)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    const std::optional<QString> rangeText = string({0, lo}, element);
    if (!rangeText || rangeText->size() != lo) {
        return std::nullopt;
    }
    const std::optional<QString> again = AX::attributeIfPresent<QString>(element, AXAttributeName::value);
    if (again != value) {
        return std::nullopt;
    }
    return AXTextProjection::make(*value, *rangeText);
}

bool AXTextProvider::hasSyntheticTextSeparators(const AXElement& element) {
    const std::optional<AXTextProjection> projection = textProjection(element);
    return projection && !projection->isIdentity();
}

} // namespace tazel
