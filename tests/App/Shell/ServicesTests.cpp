/*
 * Tests the text-fixing service from end to end over a real but private session bus. A call leaves
 * the caller connection, reaches ServicesBusEndpoint on the program connection, and passes through
 * ServicesProvider, which refuses unsuitable calls and keeps the deadline, to ServicesFix and its
 * engine. A scripted fake provider stands at the far end, and the HUD shows the outcome. Both
 * connections live in this one process, so nothing moves unless the test pumps the main loop. Time
 * comes from a shared virtual clock, which must be advanced only after the fake provider has
 * received the call.
 */
#include "App/Shell/ServicesBusEndpoint.h"
#include "App/Shell/ServicesFix.h"
#include "App/Shell/ServicesProvider.h"
#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Support/TimeoutError.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/FakeFixProvider.h"
#include "tests/Common/InertLoginItem.h"
#include "tests/Common/OverlayFakes.h"
#include "tests/Common/PrivateSessionBus.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Common/ScopedDefaultLocale.h"
#include "tests/Common/TemporaryDefaults.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>

#include <gtest/gtest.h>

namespace tazel {
namespace {

using namespace std::chrono_literals;
using test::FakeFixProvider;
using test::inertLoginItem;

// One private session bus for the whole suite.
class ServicesTest : public ::testing::Test {
protected:
    // Runs once, before the first test. If the bus cannot start, the pointer stays null and the
    // stored text becomes the reason each test gives for being skipped.
    static void SetUpTestSuite() {
        QString problem;
        // release() hands ownership to the static pointer; TearDownTestSuite deletes it.
        bus = test::PrivateSessionBus::start(problem).release();
        startProblem = new QString(problem);
    }
    static void TearDownTestSuite() {
        // Qt keeps connections by name beyond the fixture objects, so they are dropped by name,
        // and before the bus they talk to goes away.
        QDBusConnection::disconnectFromBus(QStringLiteral("tazel-services-program"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tazel-services-caller"));
        delete bus;
        bus = nullptr;
    }

    // Runs before each test. A skip or a failed ASSERT here returns early, and the test body is
    // then not run.
    void SetUp() override {
        if (!bus) {
            GTEST_SKIP() << startProblem->toStdString();
        }
        // Two separate connections make the call travel over the bus, as it would between two
        // programs.
        program = QDBusConnection::connectToBus(bus->address(), QStringLiteral("tazel-services-program"));
        caller = QDBusConnection::connectToBus(bus->address(), QStringLiteral("tazel-services-caller"));
        ASSERT_TRUE(program.isConnected());
        ASSERT_TRUE(caller.isConnected());
        // Created only now because it needs a live connection; the member starts out empty for
        // this reason.
        endpoint = std::make_unique<ServicesBusEndpoint>(services, program);
        ASSERT_TRUE(endpoint->isRegistered());
    }

    // Calls FixText over the bus and returns the pending call (the caller does not wait in a loop
    // of its own: the test pumps the main loop).
    QDBusPendingCall call(const QVariant& argument) {
        // Addressed to the connection's unique bus name, so the call works without the program
        // owning a well-known name.
        QDBusMessage message =
            QDBusMessage::createMethodCall(program.baseService(), ServicesBusEndpoint::objectPath,
                                           ServicesBusEndpoint::interfaceName, QStringLiteral("FixText"));
        message << argument;
        // A blocking call would stall the very thread that has to answer it.
        return caller.asyncCall(message);
    }

    // The reply after pumping the main loop until it arrives.
    QDBusMessage finish(const QDBusPendingCall& pending) {
        // Pumping serves both sides at once: the endpoint handles the call and the caller receives
        // the reply.
        EXPECT_TRUE(test::pumpUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    }

    // Checks the error name as well, which separates the service's own refusals from errors raised
    // by the bus layer.
    static QString errorText(const QDBusMessage& reply) {
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), ServicesBusEndpoint::errorName);
        return reply.errorMessage();
    }
    static QString replyText(const QDBusMessage& reply) {
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // value(0) gives an invalid variant for a reply without arguments, which turns into an
        // empty string instead of reading out of range.
        return reply.arguments().value(0).toString();
    }

    // Static because the bus is shared by the suite, while the members below are built anew for
    // each test.
    static inline test::PrivateSessionBus* bus = nullptr;
    static inline QString* startProblem = nullptr;

    // The order of the members from here on matters: each is built from those above it and
    // destroyed before them. The endpoint comes last, so it goes first, while the services and the
    // connection it uses still exist.
    VirtualClock clock;
    test::TemporaryDefaults defaults;
    SettingsStore settings{
        defaults.defaults(),
        Keychain(QString::fromLatin1(Keychain::defaultService), std::make_shared<InMemoryKeychainBackend>()),
        inertLoginItem()};
    test::FakeOverlayDesktop overlay;
    // Works on a fake desktop, so the tests read the HUD's state from its model.
    HUDController hud{overlay.environment()};
    std::shared_ptr<FakeFixProvider> provider = std::make_shared<FakeFixProvider>(clock);
    // The engine's own deadline lies beyond the Services deadline, so that the latter shows.
    ServicesFix route{
        FixEngine(provider, clock, 20, 30, true).withSpelling(test::fakeSpelling({{"teh", "the"}})), hud,
        settings};
    // The functions read the settings when they are called, not when they are built, so a test can
    // pause the service at any time.
    ServicesProvider services{{
        .fix = [this](QString text) { return route.fix(std::move(text)); },
        .isPaused = [this] { return settings.isPaused.value(); },
        .logsText = [this] { return Log::verbose(defaults.defaults()); },
        .clock = clock,
    }};
    // An empty placeholder until SetUp connects it, as the bus address is not known to be
    // available earlier.
    QDBusConnection program{QString()};
    QDBusConnection caller{QString()};
    std::unique_ptr<ServicesBusEndpoint> endpoint;
};

// Each of these calls must be turned away before it costs a request. 24001 units is one too many,
// so 24000 is the longest text accepted. The 30000 spaces are both blank and too long and get the
// length message, so that check takes precedence.
TEST_F(ServicesTest, RefusesWithoutWorkWhenBlankPausedOrTooLong) {
    struct Row {
        const char* name;
        QString text;
        bool paused;
        QString message;
    };
    const Row rows[] = {
        {"empty", QString(), false, ServicesProvider::noTextMessage},
        {"spaces and line breaks", QStringLiteral(" \n\t\u00A0\r\n "), false,
         ServicesProvider::noTextMessage},
        {"paused", QStringLiteral("teh cat"), true, ServicesProvider::pausedMessage},
        {"one unit over the cap", QString(24001, u'a'), false, ServicesProvider::tooLongMessage},
        {"a blank text over the cap", QString(30000, u' '), false, ServicesProvider::tooLongMessage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set for every row so that the paused row does not affect those after it.
        settings.isPaused.set(row.paused);
        EXPECT_EQ(errorText(finish(call(row.text))), row.message);
    }
    // Checked once after the loop, so it covers all the rows: no request was made and the HUD
    // stayed hidden.
    EXPECT_EQ(provider->callCount(), 0u);
    EXPECT_EQ(hud.model().state.value().kind, HUDModel::State::Kind::hidden);
}

// Covers the outcomes that answer with text. A refusal by the provider is not an error for the
// caller, who gets the received text back, and only the HUD tells of it. After a time-out of the
// provider the spelling fix takes over, turning \"teh\" into \"the\".
TEST_F(ServicesTest, AnswersWithTheFixedOrTheReceivedText) {
    // A locale with a script part, so that dropping the script or the region would show in the
    // request. The former default returns at the end of the scope.
    const test::ScopedDefaultLocale locale(QStringLiteral("sr_Latn_RS"));
    struct Row {
        const char* name;
        QString received;
        FakeFixProvider::Step step;
        QString answer;
        QString hud;
        QString symbol;
    };
    const Row rows[] = {
        // The untrimmed text is fixed and the result replaces it whole.
        {"changed, line breaks kept", QStringLiteral("\n\nHello wrold  \n"),
         FakeFixProvider::Step::reply(QStringLiteral("\n\nHello world  \n")),
         QStringLiteral("\n\nHello world  \n"), QStringLiteral("Fixed"),
         QStringLiteral("checkmark.circle.fill")},
        // Nothing to change: the received text comes back with its white space.
        {"unchanged", QStringLiteral("  All good here.\n"),
         FakeFixProvider::Step::reply(QStringLiteral("  All good here.\n")),
         QStringLiteral("  All good here.\n"), QStringLiteral("Nothing to fix"), QStringLiteral("checkmark")},
        {"refused", QStringLiteral(" Some text "), FakeFixProvider::Step::fail(ProviderError::refused()),
         QStringLiteral(" Some text "), QStringLiteral("Couldn't fix this one"),
         QStringLiteral("hand.raised")},
        {"offline spelling", QStringLiteral("teh cat sat"), FakeFixProvider::Step::fail(TimeoutError(10)),
         QStringLiteral("the cat sat"), QStringLiteral("Fixed spelling. Grammar check unavailable offline."),
         QStringLiteral("wifi.slash")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        provider->script(row.step);
        // Calls add up over the rows, so each row checks for one more than before.
        const std::size_t before = provider->callCount();
        EXPECT_EQ(replyText(finish(call(row.received))), row.answer);
        // An ASSERT, because the lines below read the last call and there has to be one.
        ASSERT_EQ(provider->callCount(), before + 1);
        // The provider gets the text with its outer white space, just as it was received.
        EXPECT_EQ(provider->calls().back().text, row.received);
        EXPECT_EQ(provider->calls().back().context.appBundleID, "com.hethan.vossel.services");
        EXPECT_EQ(provider->calls().back().context.localeIdentifier, "sr_Latn_RS"); // script and region kept
        EXPECT_EQ(hud.model().state.value(), HUDModel::State::message(row.hud, row.symbol));
        // Each fix must be counted out again however it ended, failures included.
        EXPECT_EQ(route.fixesInFlight(), 0);
    }
}

// With the local tools as the connection, a text they leave alone comes back as it was and a
// spelling fix says what was done; neither is an error.
TEST_F(ServicesTest, WithTheLocalToolsNothingToFixIsNoError) {
    settings.providerChoice.set(ProviderChoice::local);
    // The provider can only fail here, so what comes back is the work of the spelling fix alone.
    // It is set as the default because two calls follow.
    provider->setDefault(
        FakeFixProvider::Step::fail(ProviderError::needsModel(QStringLiteral("needs a key"))));
    EXPECT_EQ(replyText(finish(call(QStringLiteral("  All good here.\n")))),
              QStringLiteral("  All good here.\n"));
    EXPECT_EQ(hud.model().state.value(),
              HUDModel::State::message(QStringLiteral("Nothing to fix"), QStringLiteral("checkmark")));
    EXPECT_EQ(replyText(finish(call(QStringLiteral("teh cat sat")))), QStringLiteral("the cat sat"));
    EXPECT_EQ(hud.model().state.value(), HUDModel::State::message(QStringLiteral("Fixed spelling"),
                                                                  QStringLiteral("checkmark.circle.fill")));
}

TEST_F(ServicesTest, AnErrorReachesTheCallerAndTheHUD) {
    provider->script(FakeFixProvider::Step::fail(ProviderError::missingAPIKey()));
    // The same description is expected in both places, so the caller and the HUD cannot tell
    // different stories.
    const QString expected = ProviderError::missingAPIKey().errorDescription();
    EXPECT_EQ(errorText(finish(call(QStringLiteral("Fix me please")))), expected);
    EXPECT_EQ(hud.model().state.value(),
              HUDModel::State::message(expected, QStringLiteral("exclamationmark.triangle")));
    EXPECT_EQ(route.fixesInFlight(), 0);
}

TEST_F(ServicesTest, TimesOutAfterTwelveSecondsOfUptime) {
    provider->setDefault(FakeFixProvider::Step::hold());
    const QDBusPendingCall pending = call(QStringLiteral("Slow text here"));
    // Waits until the provider holds the call. Advancing the clock sooner could pass the time
    // before the deadline has started to run.
    ASSERT_TRUE(test::pumpUntil([&] { return provider->heldCount() == 1; }));
    EXPECT_EQ(route.fixesInFlight(), 1);

    // Moving the wall clock a day either way neither ends nor stretches the wait.
    clock.setWallNow(clock.wallNow() + std::chrono::hours(24));
    clock.advance(11900ms);
    // Gives a deadline that fired too early the chance to show itself before the check.
    test::pumpMainLoop();
    EXPECT_FALSE(pending.isFinished());
    // One day forward, then two back, leaves the wall clock a day behind its start.
    clock.setWallNow(clock.wallNow() - std::chrono::hours(48));

    // 11900 + 100 ms makes exactly twelve seconds, so the call must end here.
    clock.advance(100ms);
    EXPECT_EQ(errorText(finish(pending)), ServicesProvider::timedOutMessage);
    // Answering the caller is not enough: the request still held by the provider must be cancelled
    // too, which arrives a little later.
    ASSERT_TRUE(test::pumpUntil([&] { return provider->cancelledCalls() == 1; }));
    test::pumpMainLoop();
    EXPECT_EQ(route.fixesInFlight(), 0);
    EXPECT_EQ(services.pendingCount(), 0u);
    // The HUD tells the time-out, not the cancellation.
    EXPECT_EQ(hud.model().state.value(),
              HUDModel::State::message(ServicesProvider::timedOutMessage,
                                       QStringLiteral("exclamationmark.triangle")));
}

// The fix ends at 9.9 seconds, inside the twelve allowed. Three more seconds bring the clock to
// 12.9, past the point where a leftover deadline would fire and replace the result.
TEST_F(ServicesTest, AFixThatEndsInTimeIsNotCutOffLater) {
    provider->script(FakeFixProvider::Step::after(9.9, QStringLiteral("Quick text here")));
    const QDBusPendingCall pending = call(QStringLiteral("Quikc text here"));
    // The delay of 9.9 seconds has to be running before the clock moves.
    ASSERT_TRUE(test::pumpUntil([&] { return provider->callCount() == 1; }));
    clock.advance(9900ms);
    EXPECT_EQ(replyText(finish(pending)), "Quick text here");
    clock.advance(3s);
    test::pumpMainLoop();
    // No call may remain pending, and the HUD must still show the success, not a time-out.
    EXPECT_EQ(services.pendingCount(), 0u);
    EXPECT_EQ(hud.model().state.value(),
              HUDModel::State::message("Fixed", QStringLiteral("checkmark.circle.fill")));
}

// Any program of the user may call, and each call is a paid request: one runs at a time, and a
// second call while it runs is refused at once with the service's own error.
TEST_F(ServicesTest, OneCallAtATime) {
    // Held open so that the second call surely arrives while the first is running.
    provider->script(FakeFixProvider::Step::hold());
    const QDBusPendingCall first = call(QStringLiteral("Frist text"));
    ASSERT_TRUE(test::pumpUntil([&] { return provider->heldCount() == 1; }));

    EXPECT_EQ(errorText(finish(call(QStringLiteral("Secnod text")))), ServicesProvider::busyMessage);
    // The refused call never reached the provider, and it left the first one undisturbed.
    EXPECT_EQ(provider->callCount(), 1u);
    EXPECT_FALSE(first.isFinished());

    // Answers the held call; the result must go to the first caller although another call was
    // refused meanwhile.
    ASSERT_TRUE(provider->release(QStringLiteral("First text")));
    EXPECT_EQ(replyText(finish(first)), "First text");
    // Once the first is answered, the next call is taken.
    provider->script(FakeFixProvider::Step::reply(QStringLiteral("Second text")));
    EXPECT_EQ(replyText(finish(call(QStringLiteral("Secnod text")))), "Second text");
    EXPECT_EQ(provider->callCount(), 2u);
}

// A number does not match the string that FixText takes, so the call fails before the service's
// own code sees it. That is why the error name must differ from the service's own.
TEST_F(ServicesTest, TheBusRefusesOtherArgumentTypes) {
    const QDBusMessage reply = finish(call(QVariant::fromValue(42)));
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_NE(reply.errorName(), ServicesBusEndpoint::errorName);
    EXPECT_EQ(provider->callCount(), 0u);
}

// The setting silences only the HUD; the caller still gets the fixed text.
TEST_F(ServicesTest, HUDMessagesFollowTheSetting) {
    settings.showHUD.set(false);
    provider->script(FakeFixProvider::Step::reply(QStringLiteral("Hello world")));
    EXPECT_EQ(replyText(finish(call(QStringLiteral("Hello wrold")))), "Hello world");
    EXPECT_EQ(hud.model().state.value().kind, HUDModel::State::Kind::hidden);
}

} // namespace
} // namespace tazel
