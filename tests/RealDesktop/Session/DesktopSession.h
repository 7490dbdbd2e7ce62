#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tazel::test {

// A desktop of the test's own: Xvfb on a free display, a D-Bus session bus, the AT-SPI bus
// launcher (whose bus starts the registry), and openbox as the EWMH window manager, all under a
// temporary home. While it lives, this process's DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG
// folders are the session's, so start it before anything talks to a display or a bus. The AT-SPI
// bus ends with the session, every other daemon with the test process.
class DesktopSession {
public:
    // The running session, or nothing with `problem` set; `noDisplay` is true when Xvfb itself
    // could not start (the only reason to skip the real-desktop tests).
    static std::unique_ptr<DesktopSession> start(QString& problem, bool& noDisplay);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // An X server (Xvfb) on a free display, which ends with this process, as the display
    // (":N") and the server; nothing with `problem` set.
    struct Display {
        QString name;
        std::unique_ptr<QProcess> server;
    };
    // `count` more of them, started at once: for programs of a test's own whose display the test
    // takes away. Empty with `problem` set when any fails.
    static std::vector<Display> startDisplays(int count, QString& problem);

    // Ends the AT-SPI bus launcher, its bus and the registry, and starts them anew (on a new
    // address), as a desktop does when its accessibility service is restarted; false with `problem`
    // set. Applications stay on the old bus, gone: only those started afterwards are on the new one.
    bool restartAccessibilityBus(QString& problem);

    QString display() const { return display_; }
    // The folder whose applications/ sub-folder holds the session's desktop entries.
    QString dataHome() const;
    // The environment the session's applications start with.
    QProcessEnvironment environment() const;

private:
    DesktopSession() = default;
    // Starts a daemon that ends with this process; `ownGroup` makes it lead a process group.
    bool startAccessibilityBus(const QDeadlineTimer& deadline, QString& problem);
    QProcess& spawn(const QString& program, const QStringList& arguments, bool ownGroup = false);

    QTemporaryDir root_;
    QString display_;
    std::vector<std::unique_ptr<QProcess>> daemons_;
    qint64 accessibilityGroup_ = 0; // the AT-SPI bus launcher's process group
};

} // namespace tazel::test
