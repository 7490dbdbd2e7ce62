/*
 * Starts a dbus-daemon on a configuration written to a temporary folder and reads the address it
 * prints. A bus is returned only once that address has arrived; on the earlier exits the
 * half-built object is destroyed, which stops a daemon already running and removes the folder.
 */
#include "tests/Common/PrivateSessionBus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace tazel::test {

namespace {

constexpr int startTimeoutMs = 15000;

const char* busConfiguration =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// The daemon ends with the test process, however it ends.
void endWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

} // namespace

std::unique_ptr<PrivateSessionBus> PrivateSessionBus::start(QString& problem) {
    const QString dbusDaemon = QStandardPaths::findExecutable("dbus-daemon");
    if (dbusDaemon.isEmpty()) {
        problem = "dbus-daemon is not installed (scripts/install-deps)";
        return nullptr;
    }
    std::unique_ptr<PrivateSessionBus> bus(new PrivateSessionBus);
    QDir root(bus->root_.path());
    // The socket directory must exist before the daemon tries to listen in it.
    root.mkpath("bus");
    QFile config(root.filePath("bus.conf"));
    if (!config.open(QIODevice::WriteOnly)) {
        problem = "cannot write the bus configuration";
        return nullptr;
    }
    config.write(QString::fromUtf8(busConfiguration).arg(root.filePath("bus")).toUtf8());
    config.close();

    // Runs in the child between fork and exec, where little more than a plain system call is
    // allowed; the setting survives the exec.
    bus->daemon_->setChildProcessModifier(endWithParent);
    // Without forking, the daemon stays the direct child that QProcess can watch and stop. The
    // address goes to standard output, descriptor 1.
    bus->daemon_->start(dbusDaemon, {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
    QByteArray address;
    const QDeadlineTimer deadline(startTimeoutMs);
    // The address may arrive in pieces, so output is collected up to a newline. A daemon that
    // exits ends the wait early, without using up the 15 seconds.
    while (!address.contains('\n') && !deadline.hasExpired() &&
           bus->daemon_->state() != QProcess::NotRunning) {
        bus->daemon_->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        address += bus->daemon_->readAllStandardOutput();
    }
    if (!address.contains('\n')) {
        problem = "dbus-daemon did not report its address: " +
                  QString::fromLocal8Bit(bus->daemon_->readAllStandardError());
        return nullptr;
    }
    bus->address_ = QString::fromUtf8(address.left(address.indexOf('\n')).trimmed());
    return bus;
}

void PrivateSessionBus::keepUntilProcessEnds() {
    (void)daemon_.release();
}

PrivateSessionBus::~PrivateSessionBus() {
    // The pointer is null after keepUntilProcessEnds, which gives up ownership so that the daemon
    // is left alone here.
    if (!daemon_ || daemon_->state() == QProcess::NotRunning) {
        return;
    }
    daemon_->terminate();
    // Asks first and kills after 5 seconds.
    if (!daemon_->waitForFinished(5000)) {
        daemon_->kill();
        daemon_->waitForFinished(5000);
    }
}

} // namespace tazel::test
