/*
 * Follows the desktop's applications through properties of the root window and tells observers
 * what changed. Queries go over `x11_` while property changes arrive on `events_`, whose socket
 * wakes `readEvents`. That compares the client list and the active process with the ones last seen
 * (`listed_`, `lastActivePid_`) and notifies the differences. Application objects are shared by
 * pid in `applications_`, which `mutex_` guards together with `lastActiveWindow_`.
 */
#include "Platform/Linux/LinuxWorkspace.h"

#include "Platform/Linux/LinuxRunningApplication.h"
#include "Platform/Linux/SchemeHandlers.h"
#include "Platform/Linux/SessionSignals.h"
#include "Platform/Linux/X11Connection.h"

#include <QDesktopServices>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace tazel {

namespace {

// WM_CLASS holds two NUL-terminated strings: the instance, then the class.
std::pair<QString, QString> splitWmClass(const QByteArray& value) {
    // The bytes "a", NUL, "B", NUL split into "a", "B" and an empty tail, which is ignored. A
    // missing property gives two empty strings.
    const QList<QByteArray> parts = value.split('\0');
    return {parts.size() > 0 ? QString::fromLocal8Bit(parts[0]) : QString(),
            parts.size() > 1 ? QString::fromLocal8Bit(parts[1]) : QString()};
}

} // namespace

std::unique_ptr<LinuxWorkspace> LinuxWorkspace::create(Options options) {
    std::shared_ptr<X11Connection> x11 = X11Connection::open(options.display);
    std::shared_ptr<X11Connection> events = X11Connection::open(options.display);
    // Both connections are required, so one failing means no workspace.
    if (!x11 || !events) {
        return nullptr;
    }
    return std::unique_ptr<LinuxWorkspace>(
        new LinuxWorkspace(std::move(x11), std::move(events), std::move(options)));
}

LinuxWorkspace::LinuxWorkspace(std::shared_ptr<X11Connection> x11, std::shared_ptr<X11Connection> events,
                               Options options)
    : x11_(std::move(x11))
    , events_(std::move(events))
    , entries_(DesktopEntries::load(options.applicationFolders))
    , applicationFolders_(options.applicationFolders) {
    // Watching starts before the first snapshots, so a change made in between still arrives as an
    // event to compare with them. The snapshots are the baseline: applications already running are
    // not announced as launched.
    events_->watchRootProperties();
    lastActivePid_ = frontmostProcess();
    listed_ = runningApplications();
    notifier_ = new QSocketNotifier(events_->fileDescriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    sessionSignals_ = new SessionSignals(options.systemBus, options.sessionBus, this);
    connect(sessionSignals_, &SessionSignals::woke, this, [this] { wake_.notify(); });
    connect(sessionSignals_, &SessionSignals::screensWoke, this, [this] { screensWake_.notify(); });
    connect(sessionSignals_, &SessionSignals::sessionActive, this, [this] { session_.notify(); });
}

LinuxWorkspace::~LinuxWorkspace() = default;

xcb_window_t LinuxWorkspace::activeWindow() const {
    const std::vector<quint32> active = x11_->items(x11_->root(), "_NET_ACTIVE_WINDOW");
    return active.empty() ? static_cast<xcb_window_t>(XCB_WINDOW_NONE) : active.front();
}

std::optional<qint32> LinuxWorkspace::processOf(xcb_window_t window) const {
    if (window == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    const std::vector<quint32> pid = x11_->items(window, "_NET_WM_PID");
    // The property is set by the client itself and may be absent; such a window belongs to no
    // known application.
    if (pid.empty() || pid.front() == 0) {
        return std::nullopt;
    }
    return static_cast<qint32>(pid.front());
}

xcb_window_t LinuxWorkspace::frontmostWindow() const {
    const xcb_window_t window = activeWindow();
    std::lock_guard lock(mutex_);
    // While no window is active the last active one stays the answer, so a moment without focus
    // does not look like a change of application. The server is asked before the lock is taken.
    if (window != XCB_WINDOW_NONE) {
        lastActiveWindow_ = window;
    }
    return lastActiveWindow_;
}

std::optional<qint32> LinuxWorkspace::frontmostProcess() const {
    return processOf(frontmostWindow());
}

std::shared_ptr<LinuxRunningApplication> LinuxWorkspace::application(qint32 pid, xcb_window_t window) const {
    {
        std::lock_guard lock(mutex_);
        // A cached object whose process has ended is passed over, since its pid may by now belong
        // to another application; the new object then replaces it.
        if (const auto found = applications_.find(pid);
            found != applications_.end() && !found->second->isTerminated()) {
            return found->second;
        }
    }
    // These requests wait for the server, so they run without `mutex_`. Callers that miss the
    // cache together each build an object, and the last stored stays.
    const QString gtkId =
        QString::fromUtf8(x11_->bytes(window, "_GTK_APPLICATION_ID").value_or(QByteArray()));
    const auto [instance, windowClass] = splitWmClass(x11_->bytes(window, "WM_CLASS").value_or(QByteArray()));
    const std::optional<QString> identifier = entries_.identify(gtkId, instance, windowClass);
    std::optional<QString> name;
    // The name comes from the desktop entry, else the window class, else the title of this window;
    // with none of them it stays unset.
    if (const DesktopEntries::Entry* entry = identifier ? entries_.entry(*identifier) : nullptr;
        entry != nullptr && !entry->name.isEmpty()) {
        name = entry->name;
    } else if (!windowClass.isEmpty()) {
        name = windowClass;
    } else if (const auto title = x11_->bytes(window, "_NET_WM_NAME")) {
        name = QString::fromUtf8(*title);
    }
    auto app = std::make_shared<LinuxRunningApplication>(x11_, pid, window, identifier, name);
    std::lock_guard lock(mutex_);
    applications_[pid] = app;
    return app;
}

AppRef LinuxWorkspace::frontmostApplication() const {
    const xcb_window_t window = frontmostWindow();
    const std::optional<qint32> pid = processOf(window);
    if (!pid) {
        return nullptr;
    }
    auto app = application(*pid, window);
    // A cached object may still hold an earlier window of the process; activation should raise the
    // one in use now.
    app->setWindow(window);
    return app;
}

std::vector<AppRef> LinuxWorkspace::runningApplications() const {
    std::vector<AppRef> apps;
    std::vector<qint32> seen;
    for (const quint32 window : x11_->items(x11_->root(), "_NET_CLIENT_LIST")) {
        const std::optional<qint32> pid = processOf(window);
        // A process is listed once, through its first window with a pid: windows of pids 10, 10
        // and 20 give two applications.
        if (!pid || std::find(seen.begin(), seen.end(), *pid) != seen.end()) {
            continue;
        }
        seen.push_back(*pid);
        apps.push_back(application(*pid, window));
    }
    return apps;
}

qint32 LinuxWorkspace::currentProcessId() const {
    return static_cast<qint32>(::getpid());
}

ObservationTokenPtr LinuxWorkspace::observeActivation(ActivationHandler handler) {
    return activation_.add(std::move(handler));
}

ObservationTokenPtr LinuxWorkspace::observeLaunch(ActivationHandler handler) {
    return launch_.add(std::move(handler));
}

ObservationTokenPtr LinuxWorkspace::observeTermination(ActivationHandler handler) {
    return termination_.add(std::move(handler));
}

ObservationTokenPtr LinuxWorkspace::observeWake(Handler handler) {
    return wake_.add(std::move(handler));
}

ObservationTokenPtr LinuxWorkspace::observeScreensWake(Handler handler) {
    return screensWake_.add(std::move(handler));
}

ObservationTokenPtr LinuxWorkspace::observeSessionActive(Handler handler) {
    return session_.add(std::move(handler));
}

bool LinuxWorkspace::openURL(const QUrl& url) {
    // Web pages and files always have somewhere to go; other links (a mail) need an application
    // that takes their scheme, or the desktop's opener fails where nobody sees it.
    const QString scheme = url.scheme();
    // QUrl keeps schemes in lower case, so plain comparison is enough.
    const bool everywhere = scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
                            scheme == QStringLiteral("file");
    if (!everywhere && !SchemeHandlers::exist(scheme, applicationFolders_)) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

// An application ends here when it has no listed window left, even if its process lives on. With
// pids 10 and 20 before and 20 and 30 now, 10 is reported as terminated and 30 as launched.
void LinuxWorkspace::compareClientList() {
    const std::vector<AppRef> now = runningApplications();
    const auto listedIn = [](const std::vector<AppRef>& apps, const AppRef& app) {
        return std::any_of(apps.begin(), apps.end(), [&](const AppRef& other) {
            // Pids are compared, not pointers, because the object for a pid can be rebuilt between
            // two lists.
            return other->processIdentifier() == app->processIdentifier();
        });
    };
    // The new list is stored before any observer runs, and the loops walk local copies, so a
    // handler that calls back into the workspace does not disturb them.
    const std::vector<AppRef> before = std::exchange(listed_, now);
    for (const AppRef& app : before) {
        if (!listedIn(now, app)) {
            {
                std::lock_guard lock(mutex_);
                // Forgotten before observers hear of it, so a later window of this pid gets a
                // fresh object. The lock ends first because handlers may ask for applications,
                // which takes it too.
                applications_.erase(app->processIdentifier());
            }
            termination_.notify(app);
        }
    }
    for (const AppRef& app : now) {
        if (!listedIn(before, app)) {
            launch_.notify(app);
        }
    }
}

void LinuxWorkspace::readEvents() {
    bool activeChanged = false;
    bool clientsChanged = false;
    // Atoms belong to the server, not to a connection, so those from `x11_` match events read on
    // `events_`.
    const xcb_atom_t active = x11_->atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t clients = x11_->atom("_NET_CLIENT_LIST");
    // The queue is emptied at each wake: xcb may already have read further events off the socket,
    // and the notifier would not fire again for those. Many changes in one batch lead to one
    // comparison.
    while (xcb_generic_event_t* event = xcb_poll_for_event(events_->connection())) {
        // The top bit marks events sent by another client and is masked off to leave the type.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            activeChanged = activeChanged || property->atom == active;
            clientsChanged = clientsChanged || property->atom == clients;
        }
        std::free(event);
    }
    // The client list goes first, so an application that appears and takes the focus in one batch
    // is reported as launched before it is activated.
    if (clientsChanged) {
        compareClientList();
    }
    if (!activeChanged) {
        return;
    }
    const AppRef app = frontmostApplication();
    const std::optional<qint32> pid = app ? std::optional(app->processIdentifier()) : std::nullopt;
    // Moving between windows of one process is no activation. An active window without a pid
    // empties `lastActivePid_` silently, so going from 10 to such a window and back notifies 10
    // again.
    if (pid == lastActivePid_) {
        return;
    }
    lastActivePid_ = pid;
    if (app) {
        activation_.notify(app);
    }
}

} // namespace tazel
