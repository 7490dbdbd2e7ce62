/*
 * Hands out element references, keeps the trust state and the call log, and delivers notifications
 * to observers. Creating an observer makes a state object that the returned observer owns and the
 * service knows only weakly; adding and removing notifications edits the registrations in that
 * state. notify() matches them against an element and queues the callbacks on the desktop, so they
 * do not run inside notify() itself. Destroying the observer therefore ends its deliveries without
 * any call to the service.
 */
#include "Platform/Simulated/SimulatedAccessibility.h"

#include "Platform/Simulated/SimulatedAXElement.h"
#include "Platform/Simulated/SimulatedDesktop.h"

#include <algorithm>

namespace tazel {

namespace {

// The system-wide element: answers the focused element and application of the frontmost
// application, as far as that application answers Accessibility.
class SimulatedSystemWideElement : public SimulatedElement {
public:
    using SimulatedElement::SimulatedElement;

protected:
    // Reads the frontmost application anew on each call, so one handle follows changes of focus.
    // Having nothing to report is a "no value" failure; an empty optional means that the name is
    // not one of the two handled here.
    std::optional<AXResult<AXAttributeValue>> readOwn(const QString& name) override {
        using Result = AXResult<AXAttributeValue>;
        const auto app = desktop().frontmost();
        if (name == QLatin1String("AXFocusedApplication")) {
            if (!app || app->quirks.noAccessibility) {
                return Result::failure(AXError::noValue);
            }
            return Result{AXError::success, app->applicationElement()->handle()};
        }
        if (name == QLatin1String("AXFocusedUIElement")) {
            const auto focused = app ? app->focusedElement() : nullptr;
            // Without a frontmost application the focused element is null, so the first test also
            // guards the uses of the application after it. An application that builds its element
            // tree lazily hides its focused element until Accessibility is enabled for it, while
            // the application itself is still reported above.
            if (!focused || app->quirks.noAccessibility ||
                (app->quirks.lazyElementTree && !app->accessibilityEnabled())) {
                return Result::failure(AXError::noValue);
            }
            return Result{AXError::success, focused->handle()};
        }
        return std::nullopt;
    }

    QStringList ownAttributeNames() const override {
        return {QStringLiteral("AXFocusedApplication"), QStringLiteral("AXFocusedUIElement")};
    }
};

} // namespace

// The state shared between an observer and the service. Registrations name elements by id, so they
// do not keep an element alive.
class SimulatedAccessibility::Observer {
public:
    struct Registration {
        quint64 element;
        QString notification;
    };

    Observer(qint32 pid, AXObserver::Callback callback) : pid(pid), callback(std::move(callback)) {}

    const qint32 pid;
    const AXObserver::Callback callback;
    std::vector<Registration> registrations;
};

namespace {

// Holds the lasting strong reference to the state; the service and queued deliveries have weak
// ones.
class SimulatedAXObserver : public AXObserver {
public:
    SimulatedAXObserver(SimulatedDesktop& desktop, std::shared_ptr<SimulatedAccessibility::Observer> state)
        : desktop_(desktop)
        , state_(std::move(state)) {}

    AXError addNotification(const AXElement& element, const QString& notification) override {
        const auto node = nodeOf(element);
        if (!node) {
            return AXError::invalidUIElement;
        }
        if (node->refusesNotifications()) {
            return AXError::cannotComplete;
        }
        // A registration is the pair of element and notification: the same notification on a
        // second element is a new entry, while repeating a pair is refused and leaves the list
        // unchanged.
        auto& list = state_->registrations;
        const bool known = std::any_of(list.begin(), list.end(), [&](const auto& entry) {
            return entry.element == node->id() && entry.notification == notification;
        });
        if (known) {
            return AXError::notificationAlreadyRegistered;
        }
        list.push_back({node->id(), notification});
        return AXError::success;
    }

    AXError removeNotification(const AXElement& element, const QString& notification) override {
        const auto node = nodeOf(element);
        if (!node) {
            return AXError::invalidUIElement;
        }
        // Adding refuses duplicates, so this removes one entry at most.
        const auto removed = std::erase_if(state_->registrations, [&](const auto& entry) {
            return entry.element == node->id() && entry.notification == notification;
        });
        return removed > 0 ? AXError::success : AXError::notificationNotRegistered;
    }

private:
    // Null for an empty reference, for an element of another implementation and for one that no
    // longer exists; both callers report all three as an invalid element.
    std::shared_ptr<SimulatedElement> nodeOf(const AXElement& element) const {
        desktop_.settle();
        const auto* simulated = dynamic_cast<const SimulatedAXElement*>(element.get());
        return simulated ? simulated->node() : nullptr;
    }

    SimulatedDesktop& desktop_;
    std::shared_ptr<SimulatedAccessibility::Observer> state_;
};

} // namespace

SimulatedAccessibility::SimulatedAccessibility(SimulatedDesktop& desktop)
    : desktop_(desktop)
    , systemWide_(std::make_shared<SimulatedSystemWideElement>(desktop, QStringLiteral("AXSystemWide"))) {
}

SimulatedAccessibility::~SimulatedAccessibility() = default;

// An unknown process still gets a usable reference rather than null; calls on it fail with
// "invalid element".
AXElement SimulatedAccessibility::applicationElement(qint32 pid) {
    desktop_.settle();
    if (const auto app = desktop_.app(pid)) {
        return app->applicationElement()->handle();
    }
    // A process without an application element: a reference that never answers.
    return std::make_shared<SimulatedAXElement>(desktop_, std::weak_ptr<SimulatedElement>());
}

AXElement SimulatedAccessibility::systemWideElement() {
    return systemWide_->handle();
}

// Asking with a prompt only counts the prompt, once for each such call while untrusted; the answer
// changes through setTrusted alone.
bool SimulatedAccessibility::isProcessTrusted(bool prompt) {
    if (prompt && !trusted_) {
        ++promptsShown_;
    }
    return trusted_;
}

AXResult<std::unique_ptr<AXObserver>> SimulatedAccessibility::createObserver(qint32 pid,
                                                                             AXObserver::Callback callback) {
    desktop_.settle();
    const auto app = desktop_.app(pid);
    if (!observersAvailable_ || !app || app->quirks.noAccessibility) {
        return {AXError::cannotComplete, nullptr};
    }
    auto state = std::make_shared<Observer>(pid, std::move(callback));
    // Stored as a weak reference, so the service does not keep an observer going after its owner
    // drops it.
    observers_.push_back(state);
    return {AXError::success, std::make_unique<SimulatedAXObserver>(desktop_, state)};
}

// An empty attribute matches every call of the kind. Calls logged without an attribute, such as
// those for names or the process identifier, can only be counted that way.
qsizetype SimulatedAccessibility::count(Call::Kind kind, const QString& attribute) const {
    return std::count_if(calls_.begin(), calls_.end(), [&](const Call& call) {
        return call.kind == kind && (attribute.isEmpty() || call.attribute == attribute);
    });
}

void SimulatedAccessibility::notify(const std::shared_ptr<SimulatedElement>& element,
                                    const QString& notification) {
    const auto app = element ? element->app() : nullptr;
    if (!app || app->quirks.noAccessibility) {
        return;
    }
    // A registration on the application element covers notifications from any element of that
    // application.
    const quint64 rootId = app->applicationElement()->id();
    // Observers do not sign off when destroyed, so their dead entries are dropped here, before the
    // walk.
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : observers_) {
        const auto observer = weak.lock();
        if (!observer || observer->pid != app->processIdentifier()) {
            continue;
        }
        // Asks whether any entry matches instead of queuing one delivery per entry, so an observer
        // registered on both the element and its application is called once.
        const bool wanted =
            std::any_of(observer->registrations.begin(), observer->registrations.end(),
                        [&](const Observer::Registration& entry) {
                            return entry.notification == notification &&
                                   (entry.element == element->id() || entry.element == rootId);
                        });
        if (!wanted) {
            continue;
        }
        // The queued step holds weak references only: if the observer or the element is gone by
        // the time it runs, the notification is dropped. Registrations are matched now, not at
        // delivery.
        std::weak_ptr<Observer> target = observer;
        std::weak_ptr<SimulatedElement> source = element;
        desktop_.queue([target, source, notification] {
            const auto live = target.lock();
            const auto node = source.lock();
            if (live && node) {
                // The callback gets the element the notification is about, even when the
                // registration was on the application. The locked pointer keeps the state alive if
                // the callback destroys its own observer.
                live->callback(node->handle(), notification);
            }
        });
    }
}

} // namespace tazel
