#pragma once

#include <QDBusConnection>
#include <QStringList>

#include <chrono>

namespace tazel::KeyringPresence {

// The bus names of the keyrings that QtKeychain talks to: the Secret Service (GNOME Keyring,
// KeePassXC and others) and KDE's wallet.
QStringList busNames();

// Whether one of those keyrings runs on the bus or can be started by it. Only the bus daemon is
// asked, never a keyring itself; a bus that does not answer within `timeout` counts as none. Safe
// from any thread.
bool isAvailable(const QDBusConnection& bus, std::chrono::milliseconds timeout = std::chrono::seconds(1));

} // namespace tazel::KeyringPresence
