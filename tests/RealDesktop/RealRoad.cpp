#include "tests/RealDesktop/RealRoad.h"

#include "App/Shell/StatusItemController.h"
#include "Platform/Simulated/SimulatedApplicationDirectory.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/TaskShutdown.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/InertLoginItem.h"
#include "tests/RealDesktop/LoopbackTransport.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

namespace tazel::test {

void RealRoadTest::SetUp() {
    RealDesktopTest::SetUp();
    if (desktop == nullptr) {
        return;
    }
    answerWith({Step::send(anthropicAnswer(fixed.toUtf8()))});
    UserDefaults& stored = defaults.defaults();
    stored.set(ZubExperience::enabledKey, PlistValue(false));
    stored.set(ZubExperience::panelKey, PlistValue(false));
    stored.set(QStringLiteral("hasCompletedOnboarding"), PlistValue(true));
    stored.set(QStringLiteral("useStubProvider"), PlistValue(false));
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
        QDBusConnection(QString()),
        UpdateFramework::Configuration{},
        nullptr,
        [](std::function<void()>) {},
        [] {},
        std::make_shared<SimulatedApplicationDirectory>(),
    });
    program->launch();
    SettingsStore& settings = program->settings();
    runOnMain([&]() -> Task<void> { co_await settings.saveAPIKey(QStringLiteral("sk-ant-road")); });
    settings.providerChoice.set(ProviderChoice::claude);
    pumpMainLoop();
}

void RealRoadTest::TearDown() {
    // A write may still be on its way (an undo the test did not wait for): it ends while the
    // program it belongs to exists.
    drainTasks();
    program.reset();
    shortcuts.reset();
}

void RealRoadTest::answerWith(std::vector<Step> steps) {
    server.respond("/v1/messages", LoopbackHttpServer::Response{
                                       200, {{"Content-Type", "text/event-stream"}}, std::move(steps)});
}

bool RealRoadTest::fixEnded() {
    return pumpUntil([&] { return !program->statusItem().busy(); });
}

void RealRoadTest::doubleTap(bool shift) {
    std::vector<std::pair<quint32, bool>> keys{
        {controlR, true}, {controlR, false}, {controlR, true}, {controlR, false}};
    if (shift) {
        keys.insert(keys.begin(), {shiftL, true});
        keys.push_back({shiftL, false});
    }
    ASSERT_TRUE(pressWithXTest(keys));
}

} // namespace tazel::test
