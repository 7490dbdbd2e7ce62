#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

namespace tazel {

class ServicesProvider;

// The Services entry on the D-Bus session bus: the object "/com/hethan/vossel/Services" with the
// interface "com.hethan.vossel.Services" and its one method `FixText(s) -> s`. The bus call is
// answered later (a delayed reply) with the provider's text, or with the D-Bus error
// "com.hethan.vossel.Services.Error" carrying the provider's message. Calls with other argument
// types never reach the provider: the bus layer answers them with its own error.
class ServicesBusEndpoint final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.hethan.vossel.Services")
public:
    static inline const QString objectPath = QStringLiteral("/com/hethan/vossel/Services");
    static inline const QString interfaceName = QStringLiteral("com.hethan.vossel.Services");
    static inline const QString errorName = QStringLiteral("com.hethan.vossel.Services.Error");

    // Registers the object on `connection`; `isRegistered` tells whether that worked.
    ServicesBusEndpoint(ServicesProvider& provider, QDBusConnection connection);
    ~ServicesBusEndpoint() override;

    bool isRegistered() const { return registered_; }

public slots:
    Q_SCRIPTABLE QString FixText(const QString& text, const QDBusMessage& message);

private:
    ServicesProvider& provider_;
    QDBusConnection connection_;
    bool registered_ = false;
};

} // namespace tazel
