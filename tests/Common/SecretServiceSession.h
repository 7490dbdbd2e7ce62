#pragma once

#include "tests/Common/PrivateSessionBus.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tazel::test {

// A private Secret Service for tests of the real Keychain path: a D-Bus session bus of its own
// (no service activation) and gnome-keyring-daemon on it with a fresh login keyring unlocked by
// an empty password, all under a temporary home. While it lives, this process's session bus
// (DBUS_SESSION_BUS_ADDRESS) is that bus. Start it before the process first talks to a session
// bus: D-Bus client libraries keep the first connection for the life of the process. Destroying
// the session stops the keyring; the bus itself ends with the process (clients would otherwise
// take its loss as the end of the desktop session and quit).
class SecretServiceSession {
public:
    // The running session, or nothing with `problem` set. `missingProgram` is true when the
    // daemons are not installed (callers skip then), false for any other failure.
    static std::unique_ptr<SecretServiceSession> start(QString& problem, bool& missingProgram);

    SecretServiceSession(const SecretServiceSession&) = delete;
    SecretServiceSession& operator=(const SecretServiceSession&) = delete;
    ~SecretServiceSession();

    QString busAddress() const { return busAddress_; }

private:
    SecretServiceSession() = default;
    static void stop(QProcess& process);

    QTemporaryDir root_;
    std::unique_ptr<PrivateSessionBus> bus_;
    QProcess keyring_;
    QString busAddress_;
    QByteArray previousBusAddress_;
    bool hadBusAddress_ = false;
};

} // namespace tazel::test
