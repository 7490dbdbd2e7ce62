/*
 * Carries a bus call to the provider and its answer back to the caller. The object is registered
 * for as long as it lives, if the bus allowed it.
 */
#include "App/Shell/ServicesBusEndpoint.h"

#include "App/Shell/ServicesProvider.h"
#include "TazelKit/Support/Log.h"

namespace tazel {

ServicesBusEndpoint::ServicesBusEndpoint(ServicesProvider& provider, QDBusConnection connection)
    : provider_(provider)
    , connection_(std::move(connection)) {
    registered_ = connection_.isConnected() &&
                  connection_.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    if (!registered_) {
        qCWarning(Log::app) << "The Services entry could not be registered on the session bus:"
                            << connection_.lastError().message();
    }
}

ServicesBusEndpoint::~ServicesBusEndpoint() {
    // Only its own registration is taken back; after a failed one the path may belong to another
    // object.
    if (registered_) {
        connection_.unregisterObject(objectPath);
    }
}

QString ServicesBusEndpoint::FixText(const QString& text, const QDBusMessage& message) {
    // Set before the provider is called, because a refused request is answered within that call.
    message.setDelayedReply(true);
    // The reply keeps its own copies: it may come after this object is gone.
    provider_.fixText(text, [connection = connection_, message](const ServicesProvider::Answer& answer) {
        // The captured connection is const inside the lambda and `send` is not, hence the copy,
        // which shares the same connection.
        QDBusConnection bus = connection;
        bus.send(answer.text ? message.createReply(*answer.text)
                             : message.createErrorReply(errorName, answer.error));
    });
    // Not sent: the delayed reply takes its place.
    return {};
}

} // namespace tazel
