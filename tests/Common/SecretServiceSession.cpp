#include "tests/Common/SecretServiceSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace tazel::test {

namespace {

constexpr int startTimeoutMs = 15000;

// Asks the bus whether the Secret Service has claimed its name.
bool secretServiceIsOnBus(const QString& dbusSend, const QString& address) {
    QProcess query;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    query.setProcessEnvironment(environment);
    query.start(dbusSend,
                {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
    return query.waitForFinished(5000) && query.exitCode() == 0 &&
           query.readAllStandardOutput().contains("true");
}

// Daemons end with the test process, however it ends.
void endWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

} // namespace

std::unique_ptr<SecretServiceSession> SecretServiceSession::start(QString& problem, bool& missingProgram) {
    missingProgram = false;
    const QString dbusSend = QStandardPaths::findExecutable("dbus-send");
    const QString keyringDaemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty() || dbusSend.isEmpty() ||
        keyringDaemon.isEmpty()) {
        missingProgram = true;
        problem = "dbus-daemon, dbus-send or gnome-keyring-daemon is not installed (scripts/install-deps)";
        return nullptr;
    }

    std::unique_ptr<SecretServiceSession> session(new SecretServiceSession);
    QDir root(session->root_.path());
    for (const char* folder : {"home", "data", "config", "cache", "run"}) {
        root.mkpath(folder);
    }
    QFile::setPermissions(root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    session->bus_ = PrivateSessionBus::start(problem);
    if (!session->bus_) {
        return nullptr;
    }
    session->busAddress_ = session->bus_->address();
    session->keyring_.setChildProcessModifier(endWithParent);
    const QDeadlineTimer deadline(startTimeoutMs);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", root.filePath("home"));
    environment.insert("XDG_DATA_HOME", root.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", root.filePath("config"));
    environment.insert("XDG_CACHE_HOME", root.filePath("cache"));
    environment.insert("XDG_RUNTIME_DIR", root.filePath("run"));
    environment.insert("DBUS_SESSION_BUS_ADDRESS", session->busAddress_);
    session->keyring_.setProcessEnvironment(environment);
    session->keyring_.start(keyringDaemon, {"--foreground", "--unlock", "--components=secrets"});
    if (!session->keyring_.waitForStarted(startTimeoutMs)) {
        problem = "gnome-keyring-daemon did not start";
        return nullptr;
    }
    // The password that creates and unlocks the login keyring: an empty line.
    // (Written out before closing: with no event loop running, QProcess only writes when asked to wait.)
    session->keyring_.write("\n");
    session->keyring_.waitForBytesWritten(startTimeoutMs);
    session->keyring_.closeWriteChannel();

    // The daemon gives no sign of readiness of its own: ask the bus until its name appears.
    while (!secretServiceIsOnBus(dbusSend, session->busAddress_)) {
        if (deadline.hasExpired() || session->keyring_.state() == QProcess::NotRunning) {
            problem = "the Secret Service did not appear on the bus: " +
                      QString::fromLocal8Bit(session->keyring_.readAllStandardError());
            return nullptr;
        }
        QThread::msleep(50);
    }

    session->hadBusAddress_ = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    session->previousBusAddress_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", session->busAddress_.toUtf8());
    return session;
}

SecretServiceSession::~SecretServiceSession() {
    if (!busAddress_.isEmpty()) {
        if (hadBusAddress_) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", previousBusAddress_);
        } else {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }
    // The bus stays up until the process ends (its process object is left behind on purpose, as
    // destroying it would kill the daemon): D-Bus clients such as libsecret end their own
    // process when the session bus goes away under them. It ends with the process.
    if (bus_) {
        bus_->keepUntilProcessEnds();
    }
    stop(keyring_);
}

void SecretServiceSession::stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace tazel::test
