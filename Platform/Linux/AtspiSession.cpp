#include "Platform/Linux/AtspiSession.h"

#include "Platform/Linux/AtspiApplications.h"
#include "Platform/Linux/LinuxAXElement.h"

#include <atspi/atspi.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace tazel {

namespace {

Q_LOGGING_CATEGORY(accessibilityLog, "tazel.platform.accessibility")

// The AT-SPI events the program listens to, and the notifications each one stands for.
struct EventMapping {
    const char* type;
    std::vector<QString> notifications;
};

const std::vector<EventMapping>& eventMappings() {
    static const std::vector<EventMapping> mappings{
        {"object:text-changed", {QStringLiteral("AXValueChanged")}},
        {"object:text-caret-moved", {QStringLiteral("AXSelectedTextChanged")}},
        {"object:text-selection-changed", {QStringLiteral("AXSelectedTextChanged")}},
        {"object:state-changed:focused", {QStringLiteral("AXFocusedUIElementChanged")}},
        {"window:activate",
         {QStringLiteral("AXFocusedWindowChanged"), QStringLiteral("AXMainWindowChanged")}},
    };
    return mappings;
}

// What is listened to: the events above, and those that keep libatspi's cache of roles, states
// and children true (it updates the cache from every event it receives, and applications send
// only the events somebody listens to).
const std::vector<const char*>& listenedEvents() {
    static const std::vector<const char*> events{
        "object:text-changed",  "object:text-caret-moved", "object:text-selection-changed",
        "object:state-changed", "object:children-changed", "object:property-change",
        "window:activate",
    };
    return events;
}

// Whether the object is not defunct and, when one is named, in `state`.
bool livesWith(AtspiAccessible* object, std::optional<AtspiStateType> state = std::nullopt) {
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool holds = states != nullptr && (!state || atspi_state_set_contains(states, *state)) &&
                       !atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT);
    if (states != nullptr) {
        g_object_unref(states);
    }
    return holds;
}

} // namespace

std::shared_ptr<AtspiSession> AtspiSession::start(std::chrono::milliseconds timeout,
                                                  std::vector<qint32> ignoredPids) {
    std::shared_ptr<AtspiSession> session(new AtspiSession(timeout, std::move(ignoredPids)));
    if (session->connected()) {
        session->dispatcher_->call<bool>({}, [raw = session.get()] {
            raw->listen();
            return AXResult<bool>{AXError::success, true};
        });
    }
    return session;
}

AtspiSession::AtspiSession(std::chrono::milliseconds timeout, std::vector<qint32> ignoredPids)
    : dispatcher_(std::make_shared<AtspiDispatcher>(timeout))
    , ignoredPids_(std::move(ignoredPids))
    , connected_(dispatcher_->connected()) {
}

AtspiSession::~AtspiSession() {
    // Stop the events and let go of the references held for focus tracking, on the thread,
    // before the thread ends.
    dispatcher_->call<bool>({}, [this] {
        stopListening();
        focusByBusName_.clear();
        activeWindowByBusName_.clear();
        rootByPid_.clear();
        return AXResult<bool>{AXError::success, true};
    });
    // End the thread while the maps its event handler uses still exist: should the clean-up have
    // waited behind a stopped application in vain, events could otherwise still arrive.
    dispatcher_.reset();
}

void AtspiSession::stopListening() {
    if (listener_ == nullptr) {
        return;
    }
    for (const char* type : listenedEvents()) {
        atspi_event_listener_deregister(listener_, type, nullptr);
    }
    g_object_unref(listener_);
    listener_ = nullptr;
}

void AtspiSession::reconnect() {
    std::weak_ptr<AtspiSession> weak = weak_from_this();
    dispatcher_->post([weak] {
        if (const auto session = weak.lock()) {
            session->connectAgain();
        }
    });
}

void AtspiSession::connectAgain() {
    qCInfo(accessibilityLog) << "The accessibility bus was restarted: connecting to it again";
    // The old bus is gone: its listener, its bus names and the objects it gave mean nothing now.
    stopListening();
    pidByBusName_.clear();
    focusByBusName_.clear();
    activeWindowByBusName_.clear();
    rootByPid_.clear();
    lastFocusBusName_.clear();
    connected_ = false;
    atspi_exit();
    DBusConnection* const bus = atspi_init() == 0 ? atspi_get_a11y_bus() : nullptr;
    if (bus == nullptr) {
        // Until the next restart every call answers that accessibility is off; libatspi, which
        // counts itself started, is left alone meanwhile.
        qCWarning(accessibilityLog) << "The accessibility bus cannot be reached; applications are "
                                       "not reached through accessibility until it is back";
        return;
    }
    GMainContext* const context = g_main_context_get_thread_default();
    atspi_set_main_context(context);
    atspi_dbus_connection_setup_with_g_main(bus, context);
    const int records = AtspiApplications::rebindTo(bus);
    connected_ = true;
    listen();
    qCInfo(accessibilityLog) << "Connected to the accessibility bus again;" << records
                             << "application record(s) set up anew";
}

void AtspiSession::listen() {
    listener_ = atspi_event_listener_new(&AtspiSession::onEvent, this, nullptr);
    for (const char* type : listenedEvents()) {
        GError* error = nullptr;
        atspi_event_listener_register(listener_, type, &error);
        if (error != nullptr) {
            qWarning("AT-SPI: cannot listen to %s: %s", type, error->message);
            g_error_free(error);
        }
    }
}

AtspiHandle AtspiSession::adopt(AtspiAccessible* object) {
    if (object == nullptr) {
        return nullptr;
    }
    std::weak_ptr<AtspiDispatcher> weak = dispatcher_;
    return AtspiHandle(object, [weak](AtspiAccessible* released) {
        const auto dispatcher = weak.lock();
        if (!dispatcher) {
            return; // the thread has ended with the program; nothing is left to release into
        }
        if (dispatcher->onThread()) {
            g_object_unref(released);
        } else {
            dispatcher->post([released] { g_object_unref(released); });
        }
    });
}

AtspiAddress AtspiSession::addressOf(AtspiAccessible* object) {
    if (object == nullptr) {
        return {};
    }
    const AtspiObject& base = object->parent;
    return AtspiAddress{base.app != nullptr && base.app->bus_name != nullptr ? base.app->bus_name : "",
                        base.path != nullptr ? base.path : ""};
}

std::optional<qint32> AtspiSession::processOf(AtspiAccessible* object) {
    const std::string busName = addressOf(object).busName;
    if (busName.empty() || !connected_) {
        return std::nullopt; // without a bus libatspi would end the process when asked
    }
    if (const auto found = pidByBusName_.find(busName); found != pidByBusName_.end()) {
        return found->second;
    }
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(object, &error);
    if (error != nullptr) {
        g_error_free(error);
        return std::nullopt;
    }
    pidByBusName_[busName] = static_cast<qint32>(pid);
    return static_cast<qint32>(pid);
}

AtspiHandle AtspiSession::applicationRoot(qint32 pid) {
    if (!connected_) {
        return nullptr; // no bus to ask: a job queued before a reconnect that failed
    }
    if (std::find(ignoredPids_.begin(), ignoredPids_.end(), pid) != ignoredPids_.end()) {
        return nullptr;
    }
    if (const auto known = rootByPid_.find(pid); known != rootByPid_.end()) {
        if (::kill(pid, 0) == 0 || errno != ESRCH) {
            return known->second;
        }
        rootByPid_.erase(known);
    }
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (desktop == nullptr) {
        return nullptr;
    }
    AtspiHandle found;
    const gint count = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < count && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app == nullptr) {
            continue;
        }
        AtspiHandle handle = adopt(app);
        if (processOf(app) == pid) {
            // Roles, states and children are then answered from libatspi's cache, which the
            // events listened to keep true.
            atspi_accessible_set_cache_mask(app, ATSPI_CACHE_DEFAULT);
            found = std::move(handle);
        }
    }
    g_object_unref(desktop);
    if (found) {
        rootByPid_[pid] = found;
    }
    return found;
}

AtspiHandle AtspiSession::trackedFocus(const std::string& busName) {
    const auto found = focusByBusName_.find(busName);
    if (found == focusByBusName_.end()) {
        return nullptr;
    }
    // Where libatspi keeps the object's states (true by the events), they must still say focused.
    // Otherwise the focus event is taken at its word: asking a busy application would wait on it.
    AtspiAccessible* object = found->second.get();
    if ((object->cached_properties & ATSPI_CACHE_STATES) != 0 && !livesWith(object, ATSPI_STATE_FOCUSED)) {
        focusByBusName_.erase(found);
        return nullptr;
    }
    return found->second;
}

AtspiHandle AtspiSession::lastFocus() {
    return lastFocusBusName_.empty() ? nullptr : trackedFocus(lastFocusBusName_);
}

void AtspiSession::noteActiveWindow(AtspiAccessible* window) {
    activeWindowByBusName_[addressOf(window).busName] =
        adopt(static_cast<AtspiAccessible*>(g_object_ref(window)));
}

AtspiHandle AtspiSession::lastActiveWindow(AtspiAccessible* root) {
    const auto found = activeWindowByBusName_.find(addressOf(root).busName);
    if (found == activeWindowByBusName_.end()) {
        return nullptr;
    }
    AtspiAccessible* window = found->second.get();
    AtspiAccessible* parent = livesWith(window) ? atspi_accessible_get_parent(window, nullptr) : nullptr;
    const bool child = parent != nullptr && addressOf(parent) == addressOf(root);
    if (parent != nullptr) {
        g_object_unref(parent);
    }
    if (!child) {
        activeWindowByBusName_.erase(found);
        return nullptr;
    }
    return found->second;
}

void AtspiSession::addObserver(const std::shared_ptr<ObserverState>& observer) {
    std::lock_guard lock(observersMutex_);
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    observers_.push_back(observer);
}

void AtspiSession::onEvent(AtspiEvent* event, void* self) {
    static_cast<AtspiSession*>(self)->handle(event);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtspiSession::handle(AtspiEvent* event) {
    if (event->source == nullptr || event->type == nullptr) {
        return;
    }
    const QString type = QString::fromUtf8(event->type);
    const std::string busName = addressOf(event->source).busName;
    if (type.startsWith(QLatin1String("object:state-changed:focused"))) {
        if (event->detail1 == 0) {
            // A loss of focus is followed by the gain elsewhere; the object that lost it is no
            // longer the application's focus meanwhile.
            if (const auto found = focusByBusName_.find(busName);
                found != focusByBusName_.end() &&
                addressOf(found->second.get()) == addressOf(event->source)) {
                focusByBusName_.erase(found);
            }
            return;
        }
        focusByBusName_[busName] = adopt(static_cast<AtspiAccessible*>(g_object_ref(event->source)));
        lastFocusBusName_ = busName;
    }
    const std::optional<qint32> pid = processOf(event->source);
    if (!pid || std::find(ignoredPids_.begin(), ignoredPids_.end(), *pid) != ignoredPids_.end()) {
        return;
    }
    if (type.startsWith(QLatin1String("window:activate"))) {
        noteActiveWindow(event->source);
    }
    for (const EventMapping& mapping : eventMappings()) {
        if (type.startsWith(QLatin1String(mapping.type))) {
            deliver(event->source, *pid, mapping.notifications);
            return;
        }
    }
}

void AtspiSession::deliver(AtspiAccessible* source, qint32 pid, const std::vector<QString>& notifications) {
    const AtspiAddress address = addressOf(source);
    std::vector<std::pair<std::weak_ptr<ObserverState>, QString>> targets;
    {
        std::lock_guard lock(observersMutex_);
        for (const auto& weak : observers_) {
            const auto observer = weak.lock();
            if (!observer || observer->pid != pid) {
                continue;
            }
            std::lock_guard registrationsLock(observer->mutex);
            for (const QString& notification : notifications) {
                const bool wanted =
                    std::any_of(observer->registrations.begin(), observer->registrations.end(),
                                [&](const Registration& entry) {
                                    return entry.notification == notification &&
                                           (entry.element.path.empty() || entry.element == address);
                                });
                if (wanted) {
                    targets.emplace_back(observer, notification);
                }
            }
        }
    }
    if (targets.empty() || QCoreApplication::instance() == nullptr) {
        return;
    }
    // The element is made on the main thread, where the callback runs; the reference taken here
    // is handed over with it.
    AtspiHandle handle = adopt(static_cast<AtspiAccessible*>(g_object_ref(source)));
    std::weak_ptr<AtspiSession> weakSession = weak_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weakSession, handle, pid, targets] {
            const auto session = weakSession.lock();
            if (!session) {
                return;
            }
            const AXElement element = LinuxAXElement::object(session, handle, pid);
            for (const auto& [weak, notification] : targets) {
                if (const auto observer = weak.lock()) {
                    observer->callback(element, notification);
                }
            }
        },
        Qt::QueuedConnection);
}

} // namespace tazel
