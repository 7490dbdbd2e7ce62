#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace tazel {

// Turns the session's D-Bus signals into Qt signals: the machine woke (logind's
// PrepareForSleep(false) on the system bus), the screens woke (a screen saver's
// ActiveChanged(false) on the session bus), and the session became active again (logind's session
// Active property turning true, or the screen saver ending, which unlocks it).
class SessionSignals : public QObject {
    Q_OBJECT
public:
    SessionSignals(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent = nullptr);

signals:
    void woke();
    void screensWoke();
    void sessionActive();

private slots:
    void prepareForSleep(bool sleeping);
    void screenSaverActiveChanged(bool active);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);

private:
    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
};

} // namespace tazel
