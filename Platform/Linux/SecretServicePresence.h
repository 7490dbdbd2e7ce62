#pragma once

#include <QDBusConnection>

#include <chrono>

namespace tazel::SecretServicePresence {

inline constexpr const char* serviceName = "org.freedesktop.secrets";

// Whether the desktop's keyring (a Secret Service, "org.freedesktop.secrets") runs on the bus or
// can be started by it. Only the bus daemon is asked, never the keyring itself; a bus that does
// not answer within `timeout` counts as none. Safe from any thread.
bool isAvailable(const QDBusConnection& bus, std::chrono::milliseconds timeout = std::chrono::seconds(1));

} // namespace tazel::SecretServicePresence
