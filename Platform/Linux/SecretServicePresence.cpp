/*
 * Puts two questions to the bus daemon, through one helper that turns errors, timeouts and empty
 * replies into nothing: first whether the keyring's name has an owner now, then whether the daemon
 * could start one.
 */
#include "Platform/Linux/SecretServicePresence.h"

#include <QDBusMessage>
#include <QVariant>

#include <optional>

namespace tazel::SecretServicePresence {

namespace {

// One call of the bus daemon's own interface; none when it does not answer.
std::optional<QVariant> askBus(const QDBusConnection& bus, const QString& method,
                               const QVariantList& arguments, std::chrono::milliseconds timeout) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    // Blocks the calling thread until the reply or the timeout.
    const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().constFirst();
}

} // namespace

bool isAvailable(const QDBusConnection& bus, std::chrono::milliseconds timeout) {
    if (!bus.isConnected()) {
        return false;
    }
    const QString name = QString::fromLatin1(serviceName);
    // No answer counts as "no owner" here and the second question is still asked, so a silent bus
    // can hold the caller for about twice the timeout.
    if (askBus(bus, QStringLiteral("NameHasOwner"), {name}, timeout).value_or(false).toBool()) {
        return true;
    }
    const std::optional<QVariant> activatable =
        askBus(bus, QStringLiteral("ListActivatableNames"), {}, timeout);
    return activatable && activatable->toStringList().contains(name);
}

} // namespace tazel::SecretServicePresence
