#pragma once

// Counts the blocking D-Bus calls of this process (libatspi's requests to the applications) by
// standing in for libdbus's two calls that send a request and wait for its reply. Include it in
// exactly one source of a program that is linked with ENABLE_EXPORTS, so that libdbus's callers
// resolve to these.
#include <dbus/dbus.h>

#include <atomic>
#include <dlfcn.h>

namespace tazel::bench {

inline std::atomic<long> dbusRoundTrips{0};

template <class Function>
Function nextDefinition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace tazel::bench

extern "C" DBusMessage* dbus_connection_send_with_reply_and_block(DBusConnection* connection,
                                                                  DBusMessage* message, int timeout,
                                                                  DBusError* error) {
    static const auto real =
        tazel::bench::nextDefinition<decltype(&dbus_connection_send_with_reply_and_block)>(
            "dbus_connection_send_with_reply_and_block");
    ++tazel::bench::dbusRoundTrips;
    return real(connection, message, timeout, error);
}

extern "C" dbus_bool_t dbus_connection_send_with_reply(DBusConnection* connection, DBusMessage* message,
                                                       DBusPendingCall** pending, int timeout) {
    static const auto real = tazel::bench::nextDefinition<decltype(&dbus_connection_send_with_reply)>(
        "dbus_connection_send_with_reply");
    ++tazel::bench::dbusRoundTrips;
    return real(connection, message, pending, timeout);
}
