/*
 * Checks which session events are passed on as signals, by calling the receiving slots by name and
 * counting what comes out. The calls run directly on the test's thread, so the counters can be
 * read right after each one without an event loop.
 */
#include "Platform/Linux/SessionSignals.h"

#include <QDBusConnection>
#include <QMetaObject>

#include <gtest/gtest.h>

namespace tazel {

namespace {

// Which of the session's signals mean news. The D-Bus delivery itself is tested on the real
// desktop (tests/RealDesktop).
TEST(SessionSignalsTest, OnlyWakingUnlockingAndActivatingAreNews) {
    // Connections that were never opened: nothing from the real desktop can reach the counters.
    SessionSignals session(QDBusConnection(QStringLiteral("none")), QDBusConnection(QStringLiteral("none")));
    int woke = 0;
    int screens = 0;
    int active = 0;
    QObject::connect(&session, &SessionSignals::woke, [&] { ++woke; });
    QObject::connect(&session, &SessionSignals::screensWoke, [&] { ++screens; });
    QObject::connect(&session, &SessionSignals::sessionActive, [&] { ++active; });

    // Going to sleep, the screen saver starting, and the session losing the seat are no news.
    QMetaObject::invokeMethod(&session, "prepareForSleep", Q_ARG(bool, true));
    QMetaObject::invokeMethod(&session, "screenSaverActiveChanged", Q_ARG(bool, true));
    QMetaObject::invokeMethod(&session, "sessionPropertiesChanged",
                              Q_ARG(QString, "org.freedesktop.login1.Session"),
                              Q_ARG(QVariantMap, (QVariantMap{{"Active", false}})), Q_ARG(QStringList, {}));
    // Active is true here, but the properties belong to a seat, not a session, so the interface
    // name must be checked too.
    QMetaObject::invokeMethod(&session, "sessionPropertiesChanged",
                              Q_ARG(QString, "org.freedesktop.login1.Seat"),
                              Q_ARG(QVariantMap, (QVariantMap{{"Active", true}})), Q_ARG(QStringList, {}));
    EXPECT_EQ(woke + screens + active, 0);

    // False means that the sleep is over.
    QMetaObject::invokeMethod(&session, "prepareForSleep", Q_ARG(bool, false));
    EXPECT_EQ(woke, 1);
    QMetaObject::invokeMethod(&session, "screenSaverActiveChanged", Q_ARG(bool, false));
    EXPECT_EQ(screens, 1);
    // One sessionActive has arrived by now without any change of the session's own properties.
    EXPECT_EQ(active, 1);
    QMetaObject::invokeMethod(&session, "sessionPropertiesChanged",
                              Q_ARG(QString, "org.freedesktop.login1.Session"),
                              Q_ARG(QVariantMap, (QVariantMap{{"Active", true}})), Q_ARG(QStringList, {}));
    // The Active property adds exactly one more, and the other two counters must stay where they
    // were.
    EXPECT_EQ(active, 2);
    EXPECT_EQ(woke, 1);
    EXPECT_EQ(screens, 1);
}

} // namespace

} // namespace tazel
