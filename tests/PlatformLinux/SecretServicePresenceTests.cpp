/*
 * Checks the presence test for the keyring service with two connections to a private bus: one
 * asks, the other plays the keyring by taking and giving up the service name. A keyring running on
 * the developer's desktop therefore cannot change the result.
 */
#include "Platform/Linux/SecretServicePresence.h"

#include "tests/Common/PrivateSessionBus.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// The keyring's name on a bus of the test's own: present while some connection owns it.
TEST(SecretServicePresenceTest, FollowsTheKeyringsNameOnTheBus) {
    QString problem;
    const auto bus = test::PrivateSessionBus::start(problem);
    ASSERT_TRUE(bus) << problem.toStdString();
    QDBusConnection client = QDBusConnection::connectToBus(bus->address(), QStringLiteral("presence-client"));
    QDBusConnection keyring =
        QDBusConnection::connectToBus(bus->address(), QStringLiteral("presence-keyring"));
    ASSERT_TRUE(client.isConnected() && keyring.isConnected());

    EXPECT_FALSE(SecretServicePresence::isAvailable(client));
    ASSERT_TRUE(keyring.registerService(QString::fromLatin1(SecretServicePresence::serviceName)));
    EXPECT_TRUE(SecretServicePresence::isAvailable(client));
    ASSERT_TRUE(keyring.unregisterService(QString::fromLatin1(SecretServicePresence::serviceName)));
    EXPECT_FALSE(SecretServicePresence::isAvailable(client));
    // A connection that was never opened counts as no keyring.
    EXPECT_FALSE(SecretServicePresence::isAvailable(QDBusConnection(QString())));

    // Qt keeps named connections until they are disconnected, and connecting again under the same
    // name would return the old one.
    QDBusConnection::disconnectFromBus(QStringLiteral("presence-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("presence-keyring"));
}

} // namespace
} // namespace tazel
