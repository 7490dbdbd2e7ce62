/*
 * Implements the tree node behind an Accessibility element: attributes, parameterized attributes,
 * children and the injected failures that tests use. Each request passes through layers, and the
 * first that knows the name answers: failures first, then the subclass hooks and the values set by
 * a test, then the built-in attributes. Parents own their children, while links to the parent and
 * the app are weak. Nodes must be owned by a shared_ptr, since handles, focus and the walk up to
 * the window all rely on it.
 */
#include "Platform/Simulated/SimulatedElement.h"

#include "Platform/Simulated/SimulatedAXElement.h"
#include "Platform/Simulated/SimulatedDesktop.h"
#include "Platform/Simulated/SimulatedTextElement.h"

namespace tazel {

SimulatedElement::SimulatedElement(SimulatedDesktop& desktop, QString role)
    : desktop_(desktop)
    , id_(desktop.nextElementId())
    , role_(std::move(role)) {
}

void SimulatedElement::setAttribute(const QString& name, AXAttributeValue value, bool settable) {
    // Setting a name again replaces both its value and its settable flag. A name the subclass
    // answers in readOwn still reads from there.
    attributes_[name] = FixedAttribute{std::move(value), settable};
}

void SimulatedElement::removeAttribute(const QString& name) {
    attributes_.erase(name);
}

void SimulatedElement::failAttribute(const QString& name, AXError error) {
    // One entry blocks reading, writing, the settable query and the parameterized read of that
    // name, until clearFailure. The name stays in the lists of names.
    failures_[name] = error;
}

void SimulatedElement::clearFailure(const QString& name) {
    failures_.erase(name);
}

void SimulatedElement::setParameterizedAttribute(const QString& name, ParameterizedHandler handler) {
    parameterized_[name] = std::move(handler);
}

void SimulatedElement::adopt(const std::shared_ptr<SimulatedElement>& child) {
    // The app is copied at this moment, so the parent must already belong to one; otherwise the
    // child has no app and cannot take focus.
    child->app_ = app_;
    // A weak link, because the parent owns the child and a strong one back would keep both alive
    // forever.
    child->parent_ = weak_from_this();
    children_.push_back(child);
}

std::shared_ptr<SimulatedElement> SimulatedElement::addElement(const QString& role) {
    auto child = std::make_shared<SimulatedElement>(desktop_, role);
    adopt(child);
    return child;
}

std::shared_ptr<SimulatedTextElement> SimulatedElement::addTextElement(const QString& role,
                                                                       const QString& value) {
    auto child = std::make_shared<SimulatedTextElement>(desktop_, role, value);
    adopt(child);
    return child;
}

void SimulatedElement::removeChild(const std::shared_ptr<SimulatedElement>& child) {
    // Drops only the parent's ownership. A child held elsewhere lives on with its app_ and parent_
    // unchanged.
    std::erase(children_, child);
}

AXElement SimulatedElement::handle() {
    // Every call makes a new handle object with a weak link, so a handle does not keep its element
    // alive, and two handles to one element are different pointers.
    return std::make_shared<SimulatedAXElement>(desktop_, weak_from_this());
}

AXResult<AXAttributeValue> SimulatedElement::read(const QString& name) {
    // Failures come first so that a test can break even a built-in attribute such as AXRole.
    if (const auto failure = failures_.find(name); failure != failures_.end()) {
        return AXResult<AXAttributeValue>::failure(failure->second);
    }
    if (auto own = readOwn(name)) {
        return *own;
    }
    // Fixed attributes come before the built-in ones below, so a test can override AXParent or
    // AXFocusedWindow.
    if (const auto fixed = attributes_.find(name); fixed != attributes_.end()) {
        return {AXError::success, fixed->second.value};
    }
    if (name == QLatin1String("AXRole")) {
        return {AXError::success, role_};
    }
    if (name == QLatin1String("AXSubrole")) {
        if (!subrole_) {
            return AXResult<AXAttributeValue>::failure(AXError::noValue);
        }
        return {AXError::success, *subrole_};
    }
    if (name == QLatin1String("AXParent")) {
        if (const auto up = parent()) {
            return {AXError::success, up->handle()};
        }
        return AXResult<AXAttributeValue>::failure(AXError::noValue);
    }
    if (name == QLatin1String("AXChildren")) {
        AXAttributeValue::Array handles;
        for (const auto& child : children_) {
            handles.emplace_back(child->handle());
        }
        return {AXError::success, std::move(handles)};
    }
    if (name == QLatin1String("AXFocused")) {
        const auto owner = app();
        // Worked out from the app's single focused element rather than stored here, so two
        // elements never both read as focused. Without an app the answer is false.
        return {AXError::success, owner && owner->focusedElement().get() == this};
    }
    // On the application element this name falls through to attributeUnsupported, which differs
    // from noValue: that means the attribute exists but there is no window to give.
    if (name == QLatin1String("AXWindow") && role_ != QLatin1String("AXApplication")) {
        if (const auto window = enclosingWindow()) {
            return {AXError::success, window->handle()};
        }
        return AXResult<AXAttributeValue>::failure(AXError::noValue);
    }
    if (name == QLatin1String("AXFocusedWindow") && role_ == QLatin1String("AXApplication")) {
        // The window of the focused element, else the first window; a test overrides it with a
        // fixed attribute.
        const auto owner = app();
        const auto focused = owner ? owner->focusedElement() : nullptr;
        if (auto window = focused ? focused->enclosingWindow() : nullptr) {
            return {AXError::success, window->handle()};
        }
        for (const auto& child : children_) {
            if (child->role() == QLatin1String("AXWindow")) {
                return {AXError::success, child->handle()};
            }
        }
        return AXResult<AXAttributeValue>::failure(AXError::noValue);
    }
    return AXResult<AXAttributeValue>::failure(AXError::attributeUnsupported);
}

AXError SimulatedElement::write(const QString& name, const AXAttributeValue& value) {
    if (const auto failure = failures_.find(name); failure != failures_.end()) {
        return failure->second;
    }
    // A subclass that returns a value here, even an error, ends the write; only nullopt lets the
    // fixed attributes and AXFocused have their turn.
    if (auto own = writeOwn(name, value)) {
        return *own;
    }
    if (const auto fixed = attributes_.find(name); fixed != attributes_.end()) {
        // A read-only fixed attribute stops the write here, so a fixed AXFocused that is not
        // settable also keeps focus from moving.
        if (!fixed->second.settable) {
            return AXError::attributeUnsupported;
        }
        fixed->second.value = value;
        return AXError::success;
    }
    if (name == QLatin1String("AXFocused")) {
        const auto flag = value.boolean();
        if (!flag) {
            return AXError::illegalArgument;
        }
        // Writing false succeeds without taking focus away; focus moves only when an element is
        // given true.
        if (*flag) {
            if (const auto owner = app()) {
                owner->focus(shared_from_this());
            }
        }
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

// Asks the same layers in the same order as write, so a change to the order in one belongs in the
// other too.
AXResult<bool> SimulatedElement::isSettable(const QString& name) {
    if (const auto failure = failures_.find(name); failure != failures_.end()) {
        return AXResult<bool>::failure(failure->second);
    }
    if (const auto own = isSettableOwn(name)) {
        return {AXError::success, *own};
    }
    if (const auto fixed = attributes_.find(name); fixed != attributes_.end()) {
        return {AXError::success, fixed->second.settable};
    }
    if (name == QLatin1String("AXFocused")) {
        return {AXError::success, true};
    }
    // What is listed but claimed by no layer above can only be read: AXRole gives success with
    // false, while an unknown name gives attributeUnsupported.
    const QStringList known = attributeNames();
    if (known.contains(name)) {
        return {AXError::success, false};
    }
    return AXResult<bool>::failure(AXError::attributeUnsupported);
}

QStringList SimulatedElement::attributeNames() {
    QStringList names{QStringLiteral("AXRole"), QStringLiteral("AXParent"), QStringLiteral("AXChildren"),
                      QStringLiteral("AXFocused")};
    if (subrole_) {
        names.append(QStringLiteral("AXSubrole"));
    }
    names.append(ownAttributeNames());
    for (const auto& entry : attributes_) {
        // A fixed attribute may override a name that is already listed; it must appear only once.
        if (!names.contains(entry.first)) {
            names.append(entry.first);
        }
    }
    return names;
}

AXResult<AXAttributeValue> SimulatedElement::readParameterized(const QString& name,
                                                               const AXAttributeValue& parameter) {
    if (const auto failure = failures_.find(name); failure != failures_.end()) {
        return AXResult<AXAttributeValue>::failure(failure->second);
    }
    // Unlike read, the test's handler is asked before the subclass, so a handler can replace a
    // parameterized attribute the element itself offers.
    if (const auto handler = parameterized_.find(name); handler != parameterized_.end()) {
        return handler->second(parameter);
    }
    if (auto own = readParameterizedOwn(name, parameter)) {
        return *own;
    }
    return AXResult<AXAttributeValue>::failure(AXError::parameterizedAttributeUnsupported);
}

QStringList SimulatedElement::parameterizedAttributeNames() {
    QStringList names = ownParameterizedAttributeNames();
    for (const auto& entry : parameterized_) {
        if (!names.contains(entry.first)) {
            names.append(entry.first);
        }
    }
    return names;
}

// The default hooks claim no name, so a plain element is served by the fixed and built-in layers
// alone.
std::optional<AXResult<AXAttributeValue>> SimulatedElement::readOwn(const QString&) {
    return std::nullopt;
}
std::optional<AXError> SimulatedElement::writeOwn(const QString&, const AXAttributeValue&) {
    return std::nullopt;
}
std::optional<bool> SimulatedElement::isSettableOwn(const QString&) {
    return std::nullopt;
}
std::optional<AXResult<AXAttributeValue>> SimulatedElement::readParameterizedOwn(const QString&,
                                                                                 const AXAttributeValue&) {
    return std::nullopt;
}

std::shared_ptr<SimulatedElement> SimulatedElement::enclosingWindow() {
    // Starts at the element itself, so a window is its own enclosing window. The walk ends with
    // null when no parent is left, as for the application element.
    for (auto node = shared_from_this(); node; node = node->parent()) {
        if (node->role() == QLatin1String("AXWindow")) {
            return node;
        }
    }
    return nullptr;
}

} // namespace tazel
