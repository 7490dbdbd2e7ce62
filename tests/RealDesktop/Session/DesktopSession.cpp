/*
 * Builds a private X desktop by starting real daemons one after another and pointing this
 * process's environment at each before the next one needs it. DesktopSession::start takes a
 * display from startDisplays, creates the folders and sets the variables, then starts the session
 * bus, the accessibility launcher and openbox, which inherit all of that. A step counts as done
 * only when its result can be seen: a line printed on standard output, a name owned on the bus or
 * a property on the root window. The processes are kept in daemons_, and the accessibility
 * launcher's group id is kept apart so that it can be ended or restarted alone.
 */
#include "tests/RealDesktop/Session/DesktopSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

namespace tazel::test {

namespace {

// Steps that share a deadline share this budget instead of getting it each: if Xvfb takes 5 s, the
// bus, the launcher and openbox have 15 s left between them.
constexpr int startTimeoutMs = 20000;

// Runs in the child between fork and exec. The kernel sends the signal when the thread that forked
// the child ends, so daemons must be started from a thread that lives as long as they are needed.
void endWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// A group of its own, so that the daemons the process starts in turn can be ended with it.
void leadOwnGroupAndEndWithParent() {
    ::setpgid(0, 0);
    // The death signal covers the group's leader only, not what it starts in turn. The group's id
    // equals the leader's pid, so processId() serves as the group id later.
    endWithParent();
}

// Reads the first line a process prints, within the deadline.
QByteArray firstLine(QProcess& process, const QDeadlineTimer& deadline) {
    QByteArray output;
    while (!output.contains('\n') && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        // At least 1 ms, since the deadline may pass after the loop's check, and a negative time
        // would make Qt wait for ever.
        process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        output += process.readAllStandardOutput();
    }
    // An unfinished line counts as no line, so a half-printed address is never used. Whatever was
    // read after the first line break is dropped.
    return output.contains('\n') ? output.left(output.indexOf('\n')).trimmed() : QByteArray();
}

// Waits until `ready` holds, asking again every 20 ms, within the deadline.
template <class Condition>
bool waitFor(Condition ready, const QDeadlineTimer& deadline) {
    // The condition is asked before the deadline is looked at, so one that already holds succeeds
    // even when no time is left.
    while (!ready()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// Looks for the property an EWMH window manager sets on the root window once it has taken over. It
// opens a new connection for each question, so it can be polled before openbox is up.
bool windowManagerRuns(const QString& display) {
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    bool found = false;
    // xcb_connect returns an object even on failure, so the error has to be asked for, and the
    // disconnect below is due in both cases.
    if (xcb_connection_has_error(connection) == 0) {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        auto* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        if (atom != nullptr) {
            auto* reply = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                nullptr);
            // One window id is 32 bits, hence 4 bytes; a property that is not set has a length of
            // 0.
            found = reply != nullptr && xcb_get_property_value_length(reply) == 4;
            std::free(reply);
            std::free(atom);
        }
    }
    xcb_disconnect(connection);
    return found;
}

// The child finds the bus through the DBUS_SESSION_BUS_ADDRESS it inherits, so that must be set
// first. No answer within 5 s counts as no owner.
bool nameHasOwner(const QString& name) {
    QProcess query;
    query.start(QStringLiteral("dbus-send"),
                {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", "string:" + name});
    return query.waitForFinished(5000) && query.exitCode() == 0 &&
           query.readAllStandardOutput().contains("true");
}

std::unique_ptr<QProcess> startProcess(const QString& program, const QStringList& arguments, bool ownGroup) {
    auto process = std::make_unique<QProcess>();
    // The modifier has to be in place before start(), which does not report a missing program
    // here: callers notice it by the line or condition that never comes.
    process->setChildProcessModifier(ownGroup ? leadOwnGroupAndEndWithParent : endWithParent);
    // Keeps error output out of the standard output that firstLine parses, and ready for the
    // `problem` texts.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(program, arguments);
    return process;
}

} // namespace

QProcess& DesktopSession::spawn(const QString& program, const QStringList& arguments, bool ownGroup) {
    daemons_.push_back(startProcess(program, arguments, ownGroup));
    // The reference stays valid when daemons_ grows, because the vector moves only the pointers.
    return *daemons_.back();
}

std::vector<DesktopSession::Display> DesktopSession::startDisplays(int count, QString& problem) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        problem = QStringLiteral("Xvfb is not installed (scripts/install-deps installs it)");
        return {};
    }
    std::vector<Display> displays(static_cast<std::size_t>(count));
    // All servers are started before any is waited for, so they come up side by side under one
    // deadline.
    for (Display& display : displays) {
        // With -displayfd 1 the server picks a free display itself and prints its number on
        // standard output: "99" becomes the name ":99" below.
        display.server = startProcess(
            xvfb, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"}, false);
    }
    const QDeadlineTimer deadline(startTimeoutMs);
    for (Display& display : displays) {
        const QByteArray number = firstLine(*display.server, deadline);
        if (number.isEmpty()) {
            problem = "Xvfb could not start: " +
                      QString::fromLocal8Bit(display.server->readAllStandardError()).trimmed();
            // Dropping the vector destroys its QProcess objects, which kills the servers that did
            // start.
            return {};
        }
        display.name = ":" + QString::fromLatin1(number);
    }
    return displays;
}

std::unique_ptr<DesktopSession> DesktopSession::start(QString& problem, bool& noDisplay) {
    std::unique_ptr<DesktopSession> session(new DesktopSession);
    const QDeadlineTimer deadline(startTimeoutMs);
    std::vector<Display> displays = startDisplays(1, problem);
    noDisplay = displays.empty();
    if (noDisplay) {
        return nullptr;
    }
    session->display_ = displays.front().name;
    // The session has to take the server over, or Xvfb would be killed with `displays` on return.
    session->daemons_.push_back(std::move(displays.front().server));

    QDir root(session->root_.path());
    for (const char* folder : {"home", "data/applications", "config", "cache", "run"}) {
        root.mkpath(QString::fromLatin1(folder));
    }
    // The XDG base directory rules require the runtime folder to be open to its owner only.
    QFile::setPermissions(root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Children copy the environment when they start, so this block must come after the display is
    // known and before the first spawn. The old values are not put back afterwards.
    qputenv("DISPLAY", session->display_.toLocal8Bit());
    qputenv("HOME", root.filePath("home").toLocal8Bit());
    qputenv("XDG_DATA_HOME", root.filePath("data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", root.filePath("config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", root.filePath("cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", root.filePath("run").toLocal8Bit());
    qputenv("XDG_CURRENT_DESKTOP", "openbox");
    // Left set, these could lead toolkits to a Wayland compositor, turn their accessibility bridge
    // off or send them to another accessibility bus.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("NO_AT_BRIDGE");
    qunsetenv("AT_SPI_BUS_ADDRESS");

    // Without --nofork the daemon could detach, and the process held here would no longer be the
    // bus.
    QProcess& bus =
        session->spawn(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    const QByteArray address = firstLine(bus, deadline);
    if (address.isEmpty()) {
        problem = "dbus-daemon did not start: " + QString::fromLocal8Bit(bus.readAllStandardError());
        return nullptr;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    if (!session->startAccessibilityBus(deadline, problem)) {
        return nullptr;
    }

    QProcess& windowManager = session->spawn(QStringLiteral("openbox"), {"--sm-disable"});
    // A started process is not enough: windows opened before openbox manages the display would be
    // unmanaged at first.
    if (!waitFor([&] { return windowManagerRuns(session->display_); }, deadline)) {
        problem = "openbox did not start: " + QString::fromLocal8Bit(windowManager.readAllStandardError());
        return nullptr;
    }
    return session;
}

bool DesktopSession::startAccessibilityBus(const QDeadlineTimer& deadline, QString& problem) {
    const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
    if (!QFile::exists(launcher)) {
        problem = QStringLiteral("at-spi-bus-launcher is not installed (at-spi2-core)");
        return false;
    }
    // The launcher starts the accessibility bus's dbus-daemon, which would outlive it: both are
    // ended as one group.
    accessibilityGroup_ = spawn(launcher, {"--launch-immediately"}, true).processId();
    if (!waitFor([] { return nameHasOwner(QStringLiteral("org.a11y.Bus")); }, deadline)) {
        problem = QStringLiteral("the AT-SPI bus launcher did not appear on the session bus");
        return false;
    }
    return true;
}

bool DesktopSession::restartAccessibilityBus(QString& problem) {
    const QDeadlineTimer deadline(startTimeoutMs);
    ::kill(-static_cast<pid_t>(accessibilityGroup_), SIGTERM);
    // The old name must be gone first; otherwise the wait in startAccessibilityBus could be
    // satisfied by the launcher that is just ending.
    if (!waitFor([] { return !nameHasOwner(QStringLiteral("org.a11y.Bus")); }, deadline)) {
        problem = QStringLiteral("the AT-SPI bus launcher did not end");
        return false;
    }
    return startAccessibilityBus(deadline, problem);
}

// The group is 0 until a launcher has started, and kill() with 0 would signal this process's own
// group, hence the check.
DesktopSession::~DesktopSession() {
    // The accessibility bus goes with the session: every user of it is gone by now (the session
    // outlives the desktop's objects), and its daemon is no child of this process to end with it.
    if (accessibilityGroup_ > 0) {
        ::kill(-static_cast<pid_t>(accessibilityGroup_), SIGTERM);
    }
    // The other daemons end with this process (they were started to): ending the session bus
    // first would take the test's own connections down while it is still finishing.
    for (auto& daemon : daemons_) {
        (void)daemon.release();
    }
}

QString DesktopSession::dataHome() const {
    return QDir(root_.path()).filePath(QStringLiteral("data"));
}

QProcessEnvironment DesktopSession::environment() const {
    // Reads this process's variables as they are now, so it gives the session's values once
    // start() has set them.
    return QProcessEnvironment::systemEnvironment();
}

} // namespace tazel::test
