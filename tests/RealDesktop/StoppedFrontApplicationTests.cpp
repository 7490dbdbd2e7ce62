#include "App/AlwaysOn/AlwaysOnCoordinator.h"
#include "App/Shell/AppDelegate.h"
#include "App/Shell/ServicesBusEndpoint.h"
#include "Platform/Linux/LinuxGlobalShortcuts.h"
#include "Platform/Simulated/SimulatedApplicationDirectory.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "tests/Common/AnthropicStream.h"
#include "tests/Common/InertLoginItem.h"
#include "tests/Common/LoopbackHttpServer.h"
#include "tests/Common/RecordingStatusItemHost.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/LoopbackTransport.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

using namespace std::chrono_literals;

const QString typed = QStringLiteral("Teh quick brwon fox jumsp.");
const QString fixed = QStringLiteral("The quick brown fox jumps.");

// The whole program on the real desktop, with always-on checking (its focus watcher follows the
// frontmost application) and its Services entry on the session bus.
class StoppedFrontApplicationTest : public RealDesktopTest {
protected:
    void SetUp() override {
        RealDesktopTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        server.respond(
            "/v1/messages",
            LoopbackHttpServer::Response{200,
                                         {{"Content-Type", "text/event-stream"}},
                                         {LoopbackHttpServer::Step::send(anthropicAnswer(fixed.toUtf8()))}});
        UserDefaults& stored = defaults.defaults();
        stored.set(ZubExperience::enabledKey, PlistValue(false));
        stored.set(ZubExperience::panelKey, PlistValue(false));
        stored.set(AlwaysOnCoordinator::automaticRolloutKey, PlistValue(false));
        stored.set(QStringLiteral("alwaysOn"), PlistValue(true));
        stored.set(QStringLiteral("hasCompletedOnboarding"), PlistValue(true));
        stored.set(QStringLiteral("useStubProvider"), PlistValue(false));
        const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        bus = QDBusConnection::connectToBus(address, QStringLiteral("tazel-stopped-program"));
        caller = QDBusConnection::connectToBus(address, QStringLiteral("tazel-stopped-caller"));
        ASSERT_TRUE(bus.isConnected() && caller.isConnected());
        shortcuts = std::make_unique<LinuxGlobalShortcuts>(stored, *desktop->keyboard);
        program = std::make_unique<AppDelegate>(PlatformServices{
            Platform{*desktop->accessibility, *desktop->keyboard, *desktop->pasteboard, *desktop->workspace,
                     desktop->screens},
            *shortcuts,
            stored,
            std::make_shared<InMemoryKeychainBackend>(),
            inertLoginItem(),
            desktop->clock,
            std::make_shared<LoopbackTransport>(server.port(), desktop->clock),
            QUrl(QStringLiteral("https://managed.example/")),
            OverlayEnvironment::system(desktop->clock),
            statusItemHost,
            bus,
            UpdateFramework::Configuration{},
            nullptr,
            [](std::function<void()>) {},
            [] {},
            std::make_shared<SimulatedApplicationDirectory>(),
        });
        program->launch();
        SettingsStore& settings = program->settings();
        runOnMain([&]() -> Task<void> { co_await settings.saveAPIKey(QStringLiteral("sk-ant-stopped")); });
        settings.providerChoice.set(ProviderChoice::claude);
        pumpMainLoop();
    }

    void TearDown() override {
        if (window) {
            window->resume();
        }
        program.reset();
        shortcuts.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("tazel-stopped-caller"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tazel-stopped-program"));
    }

    // Calls the Services entry as another application would, and answers how long the answer took
    // (-1 when it was no fixed text).
    qint64 fixText() {
        QDBusMessage message =
            QDBusMessage::createMethodCall(bus.baseService(), ServicesBusEndpoint::objectPath,
                                           ServicesBusEndpoint::interfaceName, QStringLiteral("FixText"));
        message << typed;
        QElapsedTimer elapsed;
        elapsed.start();
        const QDBusPendingCall pending = caller.asyncCall(message);
        if (!pumpUntil([&] { return pending.isFinished(); }, 10s)) {
            return -1;
        }
        const qint64 took = elapsed.elapsed();
        const QDBusMessage reply = pending.reply();
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toString() == fixed
                   ? took
                   : -1;
    }

    LoopbackHttpServer server;
    TemporaryDefaults defaults;
    RecordingStatusItemHost statusItemHost;
    QDBusConnection bus{QString()};
    QDBusConnection caller{QString()};
    std::unique_ptr<LinuxGlobalShortcuts> shortcuts;
    std::unique_ptr<AppDelegate> program;
    std::unique_ptr<TestApplication> window;
};

// A stopped application in front holds up nothing but the program's own view of it: every Services
// call is answered at once for as long as it stays stopped.
TEST_F(StoppedFrontApplicationTest, TheServicesEntryAnswersAtOnceWhileTheFrontApplicationIsStopped) {
    window = desktop->startGtkWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(desktop->waitUntilPublished(window->pid()));
    ASSERT_TRUE(window->set(QStringLiteral("entry"), QStringLiteral("Some words of the user.")));
    ASSERT_TRUE(window->focus(QStringLiteral("entry")));
    ASSERT_TRUE(desktop->focusedElement(window->pid()));
    ASSERT_TRUE(pumpUntil([&] { return desktop->workspace->frontmostProcess() == window->pid(); }));
    EXPECT_GE(fixText(), 0);                 // the first call sets the HUD and the connection up
    pumpUntil([] { return false; }, 1500ms); // the watcher follows the field

    window->stop();
    QElapsedTimer stopped;
    stopped.start();
    qint64 longest = 0;
    int calls = 0;
    while (stopped.elapsed() < 10'000) {
        const qint64 took = fixText();
        ASSERT_GE(took, 0) << "call " << calls << " was not answered with the fixed text";
        longest = std::max(longest, took);
        ++calls;
        pumpUntil([] { return false; }, 100ms);
    }
    // A wait on the stopped application lasts the accessibility time-out (3 s here); an answer
    // takes well under 0.1 s, but a loaded machine stretches one now and then.
    EXPECT_LT(longest, 750) << "over " << calls << " calls";
}

} // namespace

} // namespace tazel::test
