#include "Platform/Linux/KeyringPresence.h"

#include <QDBusMessage>
#include <QVariant>

#include <algorithm>

#include <optional>

namespace tazel::KeyringPresence {

namespace {

// One call of the bus daemon's own interface; none when it does not answer.
std::optional<QVariant> askBus(const QDBusConnection& bus, const QString& method,
                               const QVariantList& arguments, std::chrono::milliseconds timeout) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().constFirst();
}

} // namespace

QStringList busNames() {
    return {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
            QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
}

bool isAvailable(const QDBusConnection& bus, std::chrono::milliseconds timeout) {
    if (!bus.isConnected()) {
        return false;
    }
    const QStringList names = busNames();
    for (const QString& name : names) {
        if (askBus(bus, QStringLiteral("NameHasOwner"), {name}, timeout).value_or(false).toBool()) {
            return true;
        }
    }
    const std::optional<QVariant> activatable =
        askBus(bus, QStringLiteral("ListActivatableNames"), {}, timeout);
    if (!activatable) {
        return false;
    }
    const QStringList startable = activatable->toStringList();
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& name) { return startable.contains(name); });
}

} // namespace tazel::KeyringPresence
