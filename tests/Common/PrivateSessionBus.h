#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tazel::test {

// A D-Bus session bus of the test's own (dbus-daemon, no service activation, listening under a
// temporary folder), so that bus tests never touch the desktop's session. Connect to it with
// `QDBusConnection::connectToBus(bus.address(), name)`. The daemon stops with this object, and
// with the test process however that ends.
class PrivateSessionBus {
public:
    // The running bus, or nothing with `problem` set (dbus-daemon missing or failing).
    static std::unique_ptr<PrivateSessionBus> start(QString& problem);

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus();

    QString address() const { return address_; }

    // Leaves the daemon running until the process ends (for clients that end their process
    // when the bus goes away under them).
    void keepUntilProcessEnds();

private:
    PrivateSessionBus() = default;

    QTemporaryDir root_;
    std::unique_ptr<QProcess> daemon_ = std::make_unique<QProcess>();
    QString address_;
};

} // namespace tazel::test
