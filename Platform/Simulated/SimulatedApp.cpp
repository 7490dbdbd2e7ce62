/*
 * Models one running application: a root element that answers application-level attributes from
 * the app's state, and the app object that adds windows, tracks focus and ends. Reads and writes
 * on the root arrive through the base element's read and write, which ask the overrides here
 * before looking at fixed attributes. Focus is held weakly, so an element that is destroyed stops
 * being focused without further work. makeRoot has to run before a window can be added.
 */
#include "Platform/Simulated/SimulatedApp.h"

#include "Platform/Simulated/SimulatedDesktop.h"

namespace tazel {

namespace {

// The root of an application's tree: focus, windows, and the two switches that make some
// applications build their tree.
class SimulatedApplicationElement : public SimulatedElement {
public:
    using SimulatedElement::SimulatedElement;

protected:
    // Returning nullopt hands the name back to the base read. A name answered here wins over a
    // fixed attribute of the same name. Once the app object is gone, every name gives
    // invalidUIElement.
    std::optional<AXResult<AXAttributeValue>> readOwn(const QString& name) override {
        using Result = AXResult<AXAttributeValue>;
        const auto owner = app();
        if (!owner) {
            return Result::failure(AXError::invalidUIElement);
        }
        if (name == QLatin1String("AXFocusedUIElement")) {
            const auto focused = owner->focusedElement();
            // No focus and a still closed lazy tree look alike to the caller: both give noValue.
            if (!focused || (owner->quirks.lazyElementTree && !owner->accessibilityEnabled())) {
                return Result::failure(AXError::noValue);
            }
            return Result{AXError::success, focused->handle()};
        }
        if (name == QLatin1String("AXTitle")) {
            return Result{AXError::success, owner->localizedName().value_or(QString())};
        }
        if (name == QLatin1String("AXWindows")) {
            AXAttributeValue::Array windows;
            for (const auto& child : children()) {
                if (child->role() == QLatin1String("AXWindow")) {
                    windows.emplace_back(child->handle());
                }
            }
            return Result{AXError::success, std::move(windows)};
        }
        if (name == QLatin1String("AXManualAccessibility") ||
            name == QLatin1String("AXEnhancedUserInterface")) {
            return Result{AXError::success, owner->accessibilityEnabled()};
        }
        return std::nullopt;
    }

    std::optional<AXError> writeOwn(const QString& name, const AXAttributeValue& value) override {
        if (name == QLatin1String("AXManualAccessibility") ||
            name == QLatin1String("AXEnhancedUserInterface")) {
            // Only true has an effect. Writing false reports success too, but does not switch
            // access off again.
            if (value.boolean().value_or(false)) {
                if (const auto owner = app()) {
                    owner->enableAccessibility();
                }
            }
            return AXError::success;
        }
        return std::nullopt;
    }

    std::optional<bool> isSettableOwn(const QString& name) override {
        if (name == QLatin1String("AXManualAccessibility") ||
            name == QLatin1String("AXEnhancedUserInterface")) {
            return true;
        }
        return std::nullopt;
    }

    // The two switches can be read and set but are not listed.
    QStringList ownAttributeNames() const override {
        return {QStringLiteral("AXFocusedUIElement"), QStringLiteral("AXTitle"), QStringLiteral("AXWindows")};
    }
};

} // namespace

SimulatedApp::SimulatedApp(SimulatedDesktop& desktop, qint32 pid, std::optional<QString> bundleIdentifier,
                           std::optional<QString> name)
    : desktop_(desktop)
    , pid_(pid)
    , bundleIdentifier_(std::move(bundleIdentifier))
    , name_(std::move(name)) {
}

// Separate from the constructor because weak_from_this is empty until a shared_ptr owns the app.
// Elements added below the root copy its app_, so it must be set first.
void SimulatedApp::makeRoot() {
    root_ = std::make_shared<SimulatedApplicationElement>(desktop_, QStringLiteral("AXApplication"));
    root_->app_ = weak_from_this();
}

bool SimulatedApp::activate() {
    // A change that is due may quit the app, so it has to run before the test of terminated_.
    desktop_.settle();
    if (terminated_ || quirks.refusesActivation) {
        return false;
    }
    desktop_.activate(shared_from_this());
    return true;
}

std::shared_ptr<SimulatedElement> SimulatedApp::addWindow(const QString& title) {
    auto window = root_->addElement(QStringLiteral("AXWindow"));
    window->setAttribute(QStringLiteral("AXTitle"), title);
    return window;
}

std::shared_ptr<SimulatedTextElement> SimulatedApp::addFocusedTextField(const QString& text,
                                                                        const QString& role) {
    auto field = addWindow(name_.value_or(QStringLiteral("Window")))->addTextElement(role, text);
    focus(field);
    return field;
}

std::shared_ptr<SimulatedTextElement> SimulatedApp::focusedTextElement() const {
    return std::dynamic_pointer_cast<SimulatedTextElement>(focused_.lock());
}

void SimulatedApp::focus(const std::shared_ptr<SimulatedElement>& element) {
    // A destroyed focus locks to null, so clearing it afterwards posts nothing.
    if (focused_.lock() == element) {
        return;
    }
    focused_ = element;
    if (element) {
        desktop_.accessibility().notify(element, QStringLiteral("AXFocusedUIElementChanged"));
    } else {
        // The notification needs an element to name; with no focus left, that is the root.
        desktop_.accessibility().notify(root_, QStringLiteral("AXFocusedUIElementChanged"));
    }
}

void SimulatedApp::quit() {
    if (terminated_) {
        return;
    }
    // Set before the desktop is told, so that look-ups by pid already skip this app and a second
    // quit posts nothing.
    terminated_ = true;
    desktop_.applicationQuit(*this);
}

} // namespace tazel
