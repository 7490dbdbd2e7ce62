/*
 * Asks the bus daemon for the program's name and sorts the answer into owned, held by another
 * connection, or no usable bus, writing `problem` only when the name was not obtained.
 */
#include "App/Shell/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusError>

namespace tazel::SingleInstance {

Claim claim(QDBusConnection& bus, QString& problem) {
    // Comes before `bus.interface()` is used, since that pointer can be null on a connection that
    // was never opened.
    if (!bus.isConnected()) {
        problem = QStringLiteral("the session bus is not reachable: ") + bus.lastError().message();
        return Claim::noBus;
    }
    QDBusConnectionInterface* names = bus.interface();
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = names->registerService(
        busName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        problem = reply.error().message();
        return Claim::noBus;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        problem = QStringLiteral("Tazel is already running in this session");
        return Claim::takenByAnother;
    }
    return Claim::owned;
}

} // namespace tazel::SingleInstance
