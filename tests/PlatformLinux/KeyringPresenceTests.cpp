#include "Platform/Linux/KeyringPresence.h"

#include "tests/Common/PrivateSessionBus.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// A keyring's name on a bus of the test's own: present while some connection owns it, the Secret
// Service's and KDE's wallet's alike.
TEST(KeyringPresenceTest, FollowsAKeyringsNameOnTheBus) {
    QString problem;
    const auto bus = test::PrivateSessionBus::start(problem);
    ASSERT_TRUE(bus) << problem.toStdString();
    QDBusConnection client = QDBusConnection::connectToBus(bus->address(), QStringLiteral("presence-client"));
    QDBusConnection keyring =
        QDBusConnection::connectToBus(bus->address(), QStringLiteral("presence-keyring"));
    ASSERT_TRUE(client.isConnected() && keyring.isConnected());

    EXPECT_FALSE(KeyringPresence::isAvailable(client));
    for (const char* name : {"org.freedesktop.secrets", "org.kde.kwalletd5"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(keyring.registerService(QString::fromLatin1(name)));
        EXPECT_TRUE(KeyringPresence::isAvailable(client));
        ASSERT_TRUE(keyring.unregisterService(QString::fromLatin1(name)));
        EXPECT_FALSE(KeyringPresence::isAvailable(client));
    }
    EXPECT_FALSE(KeyringPresence::isAvailable(QDBusConnection(QString())));

    QDBusConnection::disconnectFromBus(QStringLiteral("presence-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("presence-keyring"));
}

} // namespace
} // namespace tazel
