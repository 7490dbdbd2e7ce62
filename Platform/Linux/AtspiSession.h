#pragma once

#include "Platform/AXObserver.h"
#include "Platform/Linux/AtspiDispatcher.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using AtspiAccessible = struct _AtspiAccessible;
using AtspiEvent = struct _AtspiEvent;
using AtspiEventListener = struct _AtspiEventListener;

namespace tazel {

// A counted reference to an AT-SPI object. The reference is released on the AT-SPI thread.
using AtspiHandle = std::shared_ptr<AtspiAccessible>;

// Where an element lives: the bus name of its application and its object path. Two references
// to one object have the same address.
struct AtspiAddress {
    std::string busName;
    std::string path;
    friend bool operator==(const AtspiAddress&, const AtspiAddress&) = default;
};

// The state shared by every element, observer and the Accessibility service of the real desktop:
// the AT-SPI thread, the applications known by process, the last focused object of each
// application (from focus events), and the observers that events are delivered to.
// Members documented "AT-SPI thread" are touched there only.
class AtspiSession : public std::enable_shared_from_this<AtspiSession> {
public:
    // What an observer asked for: a notification, of one object or of every object of the
    // application (an empty address).
    struct Registration {
        AtspiAddress element;
        QString notification;
    };
    struct ObserverState {
        qint32 pid = 0;
        AXObserver::Callback callback;
        std::mutex mutex;
        std::vector<Registration> registrations;
    };

    // Connects to the accessibility bus; `timeout` bounds each call. Processes in `ignoredPids`
    // (this program's own) are never asked anything: this process answers AT-SPI requests on its
    // main thread, which may be the thread that waits.
    static std::shared_ptr<AtspiSession> start(std::chrono::milliseconds timeout,
                                               std::vector<qint32> ignoredPids);
    ~AtspiSession();

    AtspiDispatcher& dispatcher() { return *dispatcher_; }
    // Whether the accessibility bus is connected (any thread; it changes on the AT-SPI thread).
    bool connected() const { return connected_; }

    // Connects to the accessibility bus again, on the AT-SPI thread after the jobs already queued:
    // its launcher was restarted, or started after this session. What was known of the old bus
    // (applications, focus, the objects it gave) is dropped; observers keep their registrations.
    // Says in the log how it went. Any thread.
    void reconnect();

    // Takes over one reference of `object` (AT-SPI thread or not; released there).
    AtspiHandle adopt(AtspiAccessible* object);
    static AtspiAddress addressOf(AtspiAccessible* object);

    // ---- AT-SPI thread ----
    // The application object of a process; nothing when the process publishes no tree.
    AtspiHandle applicationRoot(qint32 pid);
    // The process that owns the object.
    std::optional<qint32> processOf(AtspiAccessible* object);
    // The last object of the application that reported gaining focus, until it reports losing it
    // (or, where its states are known without asking, until they say it lost it).
    AtspiHandle trackedFocus(const std::string& busName);
    // The most recent focused object of any application, while it still has focus.
    AtspiHandle lastFocus();
    // Remembers the window (a child of the application's root) that is the application's active
    // one.
    void noteActiveWindow(AtspiAccessible* window);
    // The window the application had active last, while it is still one of its windows. X11 takes
    // the active state away as soon as another window takes the keyboard (this program's
    // instruction panel), and gives it back only after a round of events; the application's
    // focused window is the one it will come back to.
    AtspiHandle lastActiveWindow(AtspiAccessible* root);

    // ---- any thread ----
    void addObserver(const std::shared_ptr<ObserverState>& observer);

private:
    explicit AtspiSession(std::chrono::milliseconds timeout, std::vector<qint32> ignoredPids);
    void listen();
    void stopListening();
    void connectAgain();
    void handle(AtspiEvent* event);
    void deliver(AtspiAccessible* source, qint32 pid, const std::vector<QString>& notifications);
    static void onEvent(AtspiEvent* event, void* self);

    std::shared_ptr<AtspiDispatcher> dispatcher_;
    const std::vector<qint32> ignoredPids_;
    std::atomic<bool> connected_;

    // AT-SPI thread.
    std::map<std::string, qint32> pidByBusName_;
    std::map<std::string, AtspiHandle> focusByBusName_;
    std::map<std::string, AtspiHandle> activeWindowByBusName_;
    std::map<qint32, AtspiHandle> rootByPid_; // while the process lives
    std::string lastFocusBusName_;
    AtspiEventListener* listener_ = nullptr;

    std::mutex observersMutex_;
    std::vector<std::weak_ptr<ObserverState>> observers_;
};

} // namespace tazel
