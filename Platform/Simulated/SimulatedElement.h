#pragma once

#include "Platform/AXAttributeValue.h"
#include "Platform/AXError.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tazel {

class SimulatedApp;
class SimulatedDesktop;
class SimulatedTextElement;

// One node of a simulated application's element tree. Besides the attributes every element has
// ("AXRole", "AXSubrole", "AXParent", "AXChildren"), a test may give it any attribute or
// parameterized attribute, or make reading one fail with an error code.
class SimulatedElement : public std::enable_shared_from_this<SimulatedElement> {
public:
    using ParameterizedHandler = std::function<AXResult<AXAttributeValue>(const AXAttributeValue& parameter)>;

    SimulatedElement(SimulatedDesktop& desktop, QString role);
    virtual ~SimulatedElement() = default;
    SimulatedElement(const SimulatedElement&) = delete;
    SimulatedElement& operator=(const SimulatedElement&) = delete;

    SimulatedDesktop& desktop() const { return desktop_; }
    // Unique within the desktop; what element references compare.
    quint64 id() const { return id_; }
    std::shared_ptr<SimulatedApp> app() const { return app_.lock(); }
    std::shared_ptr<SimulatedElement> parent() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<SimulatedElement>>& children() const { return children_; }

    QString role() const { return role_; }
    void setRole(const QString& role) { role_ = role; }
    std::optional<QString> subrole() const { return subrole_; }
    void setSubrole(std::optional<QString> subrole) { subrole_ = std::move(subrole); }

    // A fixed attribute value; `settable` makes writes to it succeed and replace the value.
    void setAttribute(const QString& name, AXAttributeValue value, bool settable = false);
    void removeAttribute(const QString& name);
    // Every read of the attribute (plain or parameterized) fails with `error` from now on.
    void failAttribute(const QString& name, AXError error);
    void clearFailure(const QString& name);
    void setParameterizedAttribute(const QString& name, ParameterizedHandler handler);
    // Observers cannot register notifications on this element (they get cannotComplete).
    void setRefusesNotifications(bool refuses) { refusesNotifications_ = refuses; }
    bool refusesNotifications() const { return refusesNotifications_; }

    // Adds a child element; the new node joins this node's application.
    std::shared_ptr<SimulatedElement> addElement(const QString& role);
    std::shared_ptr<SimulatedTextElement> addTextElement(const QString& role, const QString& value = {});
    void removeChild(const std::shared_ptr<SimulatedElement>& child);

    // The Accessibility calls, as the owning application answers them. A subclass adds its own
    // attributes by overriding the `...Own` hooks.
    AXResult<AXAttributeValue> read(const QString& name);
    AXError write(const QString& name, const AXAttributeValue& value);
    AXResult<bool> isSettable(const QString& name);
    QStringList attributeNames();
    AXResult<AXAttributeValue> readParameterized(const QString& name, const AXAttributeValue& parameter);
    QStringList parameterizedAttributeNames();

    // The handle the Accessibility interface hands out for this node.
    AXElement handle();
    // The window this node lies in (itself when it is one), or none.
    std::shared_ptr<SimulatedElement> enclosingWindow();

protected:
    // Answer nothing (`std::nullopt`) for attributes the subclass does not know.
    virtual std::optional<AXResult<AXAttributeValue>> readOwn(const QString& name);
    virtual std::optional<AXError> writeOwn(const QString& name, const AXAttributeValue& value);
    virtual std::optional<bool> isSettableOwn(const QString& name);
    virtual QStringList ownAttributeNames() const { return {}; }
    virtual std::optional<AXResult<AXAttributeValue>> readParameterizedOwn(const QString& name,
                                                                           const AXAttributeValue& parameter);
    virtual QStringList ownParameterizedAttributeNames() const { return {}; }

    void adopt(const std::shared_ptr<SimulatedElement>& child);

private:
    friend class SimulatedApp;

    struct FixedAttribute {
        AXAttributeValue value;
        bool settable = false;
    };

    SimulatedDesktop& desktop_;
    quint64 id_;
    std::weak_ptr<SimulatedApp> app_;
    std::weak_ptr<SimulatedElement> parent_;
    std::vector<std::shared_ptr<SimulatedElement>> children_;
    QString role_;
    std::optional<QString> subrole_;
    std::map<QString, FixedAttribute> attributes_;
    std::map<QString, AXError> failures_;
    std::map<QString, ParameterizedHandler> parameterized_;
    bool refusesNotifications_ = false;
};

} // namespace tazel
