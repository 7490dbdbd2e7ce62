/*
 * Answers Accessibility calls from a simulated element held by weak reference. Each query or write
 * first goes into the service's log, then through reach(), which settles the desktop and decides
 * whether the element can answer, and only then to the element itself. Logging comes first so that
 * failed calls are counted too. Comparing and hashing use just the stored identity and are not
 * logged.
 */
#include "Platform/Simulated/SimulatedAXElement.h"

#include "Platform/Simulated/SimulatedDesktop.h"

#include <functional>

namespace tazel {

using Kind = SimulatedAccessibility::Call::Kind;

namespace {

// The application never answers reads of these attributes; an element without an application has
// no such limits.
bool unanswered(const SimulatedElement& node, const QString& attribute) {
    const auto app = node.app();
    return app && app->quirks.unansweredReads.contains(attribute);
}

// The application does the work but the caller is told "cannot complete", as when a reply comes
// after the timeout.
bool answersLate(const SimulatedElement& node, const QString& attribute) {
    const auto app = node.app();
    return app && app->quirks.unansweredWrites.contains(attribute);
}

} // namespace

// The identity is copied now so that comparing and hashing still work once the element is gone; it
// is 0 when there was no element to begin with. It is taken from the member because the parameter
// has already been moved from.
SimulatedAXElement::SimulatedAXElement(SimulatedDesktop& desktop, std::weak_ptr<SimulatedElement> node)
    : desktop_(desktop)
    , node_(std::move(node))
    , identity_(node_.expired() ? 0 : node_.lock()->id()) {
}

// Settling comes before the lock, so the checks see the desktop as it stands afterwards.
// Termination is tested before missing Accessibility, so a terminated application reports an
// invalid element even when it has both. An element without an application skips both tests. The
// returned pointer keeps the element alive during the call.
std::pair<std::shared_ptr<SimulatedElement>, AXError> SimulatedAXElement::reach() const {
    desktop_.settle();
    auto node = node_.lock();
    if (!node) {
        return {nullptr, AXError::invalidUIElement};
    }
    if (const auto app = node->app()) {
        if (app->isTerminated()) {
            return {nullptr, AXError::invalidUIElement};
        }
        if (app->quirks.noAccessibility) {
            return {nullptr, AXError::cannotComplete};
        }
    }
    return {node, AXError::success};
}

AXResult<AXAttributeValue> SimulatedAXElement::copyAttributeValue(const QString& attribute) const {
    desktop_.accessibility().record(Kind::read, attribute);
    const auto [node, error] = reach();
    if (!node) {
        return AXResult<AXAttributeValue>::failure(error);
    }
    if (unanswered(*node, attribute)) {
        return AXResult<AXAttributeValue>::failure(AXError::cannotComplete);
    }
    return node->read(attribute);
}

AXError SimulatedAXElement::setAttributeValue(const QString& attribute, const AXAttributeValue& value) const {
    desktop_.accessibility().record(Kind::write, attribute);
    const auto [node, error] = reach();
    if (!node) {
        return error;
    }
    // The write takes place even when the answer is late, so a caller that gets "cannot complete"
    // may still find the value changed. A late answer also hides an error from the write itself.
    const AXError written = node->write(attribute, value);
    return answersLate(*node, attribute) ? AXError::cannotComplete : written;
}

AXResult<bool> SimulatedAXElement::isAttributeSettable(const QString& attribute) const {
    desktop_.accessibility().record(Kind::settable, attribute);
    const auto [node, error] = reach();
    if (!node) {
        return AXResult<bool>::failure(error);
    }
    return node->isSettable(attribute);
}

AXResult<QStringList> SimulatedAXElement::copyAttributeNames() const {
    desktop_.accessibility().record(Kind::names, {});
    const auto [node, error] = reach();
    if (!node) {
        return AXResult<QStringList>::failure(error);
    }
    return {AXError::success, node->attributeNames()};
}

AXResult<AXAttributeValue>
SimulatedAXElement::copyParameterizedAttributeValue(const QString& attribute,
                                                    const AXAttributeValue& parameter) const {
    desktop_.accessibility().record(Kind::parameterized, attribute);
    const auto [node, error] = reach();
    if (!node) {
        return AXResult<AXAttributeValue>::failure(error);
    }
    // An unanswered read stops here, before the element is asked; a late answer, below, is
    // replaced only after the element has done the work.
    if (unanswered(*node, attribute)) {
        return AXResult<AXAttributeValue>::failure(AXError::cannotComplete);
    }
    const AXResult<AXAttributeValue> answer = node->readParameterized(attribute, parameter);
    return answersLate(*node, attribute) ? AXResult<AXAttributeValue>::failure(AXError::cannotComplete)
                                         : answer;
}

AXResult<QStringList> SimulatedAXElement::copyParameterizedAttributeNames() const {
    desktop_.accessibility().record(Kind::parameterizedNames, {});
    const auto [node, error] = reach();
    if (!node) {
        return AXResult<QStringList>::failure(error);
    }
    return {AXError::success, node->parameterizedAttributeNames()};
}

AXResult<qint32> SimulatedAXElement::pid() const {
    desktop_.accessibility().record(Kind::pid, {});
    const auto [node, error] = reach();
    if (!node) {
        return AXResult<qint32>::failure(error);
    }
    // An element that belongs to no application has no process to name, so the call fails although
    // the element exists.
    if (const auto app = node->app()) {
        return {AXError::success, app->processIdentifier()};
    }
    return AXResult<qint32>::failure(AXError::failure);
}

// An element of another implementation fails the cast and is never the same. References made
// without an element share identity 0 and so compare equal.
bool SimulatedAXElement::isSameElement(const AXUIElement& other) const {
    const auto* simulated = dynamic_cast<const SimulatedAXElement*>(&other);
    return simulated && simulated->identity_ == identity_;
}

// Built from the same identity that isSameElement compares, so equal references hash alike, also
// after the element is gone.
size_t SimulatedAXElement::identityHash() const {
    return std::hash<quint64>{}(identity_);
}

} // namespace tazel
