#pragma once

#include "Platform/Linux/DesktopEntries.h"
#include "Platform/ObserverList.h"
#include "Platform/Workspace.h"
#include "Platform/XdgApplicationDirectory.h"

#include <QDBusConnection>
#include <QObject>

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace tazel {

class LinuxRunningApplication;
class SessionSignals;
class X11Connection;

// The workspace of an X11 desktop with an EWMH window manager: the frontmost application is the
// process (_NET_WM_PID) of the root window's _NET_ACTIVE_WINDOW (while no window is active, as
// while the window manager hands the focus from one window to the next, the last active window's
// stays frontmost), the running applications those
// of _NET_CLIENT_LIST, activation is announced when _NET_ACTIVE_WINDOW names another process,
// launch and termination when a process gains its first or loses its last listed window, and an
// application is activated by the _NET_ACTIVE_WINDOW client message. Wake, screens and session
// come from logind and the screen saver (SessionSignals); URLs open through QDesktopServices.
// The queries may be called from any thread; notifications are delivered on the main thread.
class LinuxWorkspace : public QObject, public Workspace {
    Q_OBJECT
public:
    struct Options {
        QByteArray display; // the environment's DISPLAY when empty
        QDBusConnection systemBus = QDBusConnection::systemBus();
        QDBusConnection sessionBus = QDBusConnection::sessionBus();
        QStringList applicationFolders =
            XdgApplicationDirectory::fromEnvironment(QProcessEnvironment::systemEnvironment())
                .applicationFolders();
    };

    // Nothing when the X server cannot be reached.
    static std::unique_ptr<LinuxWorkspace> create(Options options);
    ~LinuxWorkspace() override;

    AppRef frontmostApplication() const override;
    std::vector<AppRef> runningApplications() const override;
    qint32 currentProcessId() const override;
    ObservationTokenPtr observeActivation(ActivationHandler handler) override;
    ObservationTokenPtr observeLaunch(ActivationHandler handler) override;
    ObservationTokenPtr observeTermination(ActivationHandler handler) override;
    ObservationTokenPtr observeWake(Handler handler) override;
    ObservationTokenPtr observeScreensWake(Handler handler) override;
    ObservationTokenPtr observeSessionActive(Handler handler) override;
    bool openURL(const QUrl& url) override;

    // The process of the frontmost window, without building its application.
    std::optional<qint32> frontmostProcess() const;

private:
    LinuxWorkspace(std::shared_ptr<X11Connection> x11, std::shared_ptr<X11Connection> events,
                   Options options);

    std::optional<qint32> processOf(xcb_window_t window) const;
    xcb_window_t activeWindow() const;
    // The active window, or the last one while none is.
    xcb_window_t frontmostWindow() const;
    std::shared_ptr<LinuxRunningApplication> application(qint32 pid, xcb_window_t window) const;
    void readEvents();
    // Announces the processes that gained their first or lost their last listed window.
    void compareClientList();

    std::shared_ptr<X11Connection> x11_; // the queries, from any thread
    // The root window's property changes only: a connection that makes requests may read events
    // into its queue while answering them, and the socket would then not wake the main loop.
    std::shared_ptr<X11Connection> events_;
    DesktopEntries entries_;
    // Where the applications that take links are looked for.
    QStringList applicationFolders_;
    mutable std::mutex mutex_;
    mutable std::map<qint32, std::shared_ptr<LinuxRunningApplication>> applications_;
    std::optional<qint32> lastActivePid_;
    mutable xcb_window_t lastActiveWindow_ = XCB_WINDOW_NONE; // under mutex_
    std::vector<AppRef> listed_; // the applications of the last client list, by process

    QSocketNotifier* notifier_ = nullptr;
    SessionSignals* sessionSignals_ = nullptr;
    ObserverList<const AppRef&> activation_;
    ObserverList<const AppRef&> launch_;
    ObserverList<const AppRef&> termination_;
    ObserverList<> wake_;
    ObserverList<> screensWake_;
    ObserverList<> session_;
};

} // namespace tazel
