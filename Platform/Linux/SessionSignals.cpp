/*
 * Subscribes to logind on the system bus and to several screen savers on the session bus, all in
 * the constructor; the slots then filter what arrives and emit the matching Qt signals. A bus that
 * is not connected is skipped, and the signals of the other still work.
 */
#include "Platform/Linux/SessionSignals.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

#include <unistd.h>

namespace tazel {

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");

// The object path of this process's logind session; empty when it has none.
QString ownSessionPath(QDBusConnection& bus) {
    QDBusMessage call = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("GetSessionByPID"));
    call << static_cast<quint32>(::getpid());
    // Waits up to one second, and the constructor with it. A process outside any session gets an
    // error reply, which ends as an empty path.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().constFirst().value<QDBusObjectPath>().path();
}

} // namespace

SessionSignals::SessionSignals(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent)
    : QObject(parent)
    , systemBus_(std::move(systemBus))
    , sessionBus_(std::move(sessionBus)) {
    if (systemBus_.isConnected()) {
        // logind sends this signal twice per sleep: with true before the machine goes down and
        // with false after it is back.
        systemBus_.connect(login1, QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"),
                           QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
        const QString session = ownSessionPath(systemBus_);
        // Without a session path only the Active property goes unwatched; sleep and the screen
        // savers are still followed.
        if (!session.isEmpty()) {
            systemBus_.connect(login1, session, QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("PropertiesChanged"), this,
                               SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
        }
    }
    if (sessionBus_.isConnected()) {
        for (const char* service : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver",
                                    "org.mate.ScreenSaver", "org.cinnamon.ScreenSaver"}) {
            // The empty service and path match any sender and any object, so the interface alone
            // selects the signal and no screen saver has to be running yet.
            sessionBus_.connect(QString(), QString(), QString::fromLatin1(service),
                                QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(bool)));
        }
    }
}

void SessionSignals::prepareForSleep(bool sleeping) {
    if (!sleeping) {
        emit woke();
    }
}

void SessionSignals::screenSaverActiveChanged(bool active) {
    if (!active) {
        // One ending screen saver gives both signals, the screens' first.
        emit screensWoke();
        emit sessionActive();
    }
}

void SessionSignals::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                              const QStringList&) {
    // The properties signal is shared by all interfaces of the object, hence the check of the
    // name. A change that does not mention Active yields an invalid value, which reads as false
    // and is ignored.
    if (interface == QLatin1String("org.freedesktop.login1.Session") &&
        changed.value(QStringLiteral("Active")).toBool()) {
        emit sessionActive();
    }
}

} // namespace tazel
