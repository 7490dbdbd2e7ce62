/*
 * Turns a change of owner of the accessibility launcher's name into callbacks: `changed_` runs at
 * once, and `restarted_` follows when a new owner's reply to GetAddress has come in. The call is
 * asynchronous, so the thread is not held up while the launcher starts the bus.
 */
#include "Platform/Linux/AtspiBusWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace tazel {

namespace {

Q_LOGGING_CATEGORY(busLog, "tazel.platform.accessibility")

const QString launcherName = QStringLiteral("org.a11y.Bus");

} // namespace

AtspiBusWatcher::AtspiBusWatcher(QDBusConnection sessionBus, std::function<void()> changed,
                                 std::function<void()> restarted)
    : sessionBus_(std::move(sessionBus))
    , changed_(std::move(changed))
    , restarted_(std::move(restarted))
    , watcher_(launcherName, sessionBus_, QDBusServiceWatcher::WatchForOwnerChange) {
    QObject::connect(
        &watcher_, &QDBusServiceWatcher::serviceOwnerChanged, &watcher_,
        [this](const QString&, const QString&, const QString& newOwner) { ownerChanged(newOwner); });
}

void AtspiBusWatcher::ownerChanged(const QString& newOwner) {
    changed_();
    if (newOwner.isEmpty()) {
        qCInfo(busLog) << "The accessibility bus's launcher has left the session bus";
        return;
    }
    const QDBusMessage getAddress = QDBusMessage::createMethodCall(
        launcherName, QStringLiteral("/org/a11y/bus"), launcherName, QStringLiteral("GetAddress"));
    // A child of `watcher_`, which is also the context of the connection: when the watcher is
    // destroyed with a call pending, the handler, which uses `this`, does not run.
    auto* pending = new QDBusPendingCallWatcher(sessionBus_.asyncCall(getAddress), &watcher_);
    QObject::connect(
        pending, &QDBusPendingCallWatcher::finished, &watcher_, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QString> address = *call;
            if (address.isError()) {
                qCWarning(busLog) << "The accessibility bus's launcher did not give the bus's address:"
                                  << address.error().message();
            }
            // Runs after an error too: the reply marks that the launcher has dealt with the
            // request, and the address itself is not passed on.
            restarted_();
        });
}

} // namespace tazel
