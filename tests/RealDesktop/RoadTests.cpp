#include "App/Shell/AppDelegate.h"
#include "App/Shell/StatusItemController.h"
#include "Platform/Linux/LinuxGlobalShortcuts.h"
#include "Platform/Simulated/SimulatedApplicationDirectory.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/Support/QtHttpTransport.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "tests/Common/AnthropicStream.h"
#include "tests/Common/InertLoginItem.h"
#include "tests/Common/LoopbackHttpServer.h"
#include "tests/Common/RecordingStatusItemHost.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

using Step = LoopbackHttpServer::Step;

constexpr quint32 controlR = 0xffe4;
constexpr quint32 shiftL = 0xffe1;

const QString typed = QStringLiteral("Teh quick brwon fox jumsp.");
const QString fixed = QStringLiteral("The quick brown fox jumps.");

// The program's HTTP client, with the AI connection's requests sent to the loopback server.
class LoopbackTransport final : public HttpTransport {
public:
    LoopbackTransport(int port, Clock& clock) : port_(port), inner_(clock) {}
    Task<HttpResponse> send(HttpRequest request) override {
        QUrl url = request.url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(port_);
        request.url = url;
        return inner_.send(std::move(request));
    }

private:
    int port_;
    QtHttpTransport inner_;
};

// The whole program on the real desktop: the session's accessibility, keyboard, clipboard and
// workspace, its AI connection on the user's own key answered by a loopback server.
class RealRoadTest : public RealDesktopTest {
protected:
    void SetUp() override {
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

    void answerWith(std::vector<Step> steps) {
        server.respond("/v1/messages", LoopbackHttpServer::Response{
                                           200, {{"Content-Type", "text/event-stream"}}, std::move(steps)});
    }

    bool fixEnded() {
        return pumpUntil([&] { return !program->statusItem().busy(); });
    }

    void TearDown() override {
        program.reset();
        shortcuts.reset();
    }

    void doubleTap(bool shift = false) {
        std::vector<std::pair<quint32, bool>> keys{
            {controlR, true}, {controlR, false}, {controlR, true}, {controlR, false}};
        if (shift) {
            keys.insert(keys.begin(), {shiftL, true});
            keys.push_back({shiftL, false});
        }
        ASSERT_TRUE(pressWithXTest(keys));
    }

    LoopbackHttpServer server;
    TemporaryDefaults defaults;
    RecordingStatusItemHost statusItemHost;
    std::unique_ptr<LinuxGlobalShortcuts> shortcuts;
    std::unique_ptr<AppDelegate> program;
};

class RealRoadFieldTest : public RealRoadTest, public ::testing::WithParamInterface<Field> {};

TEST_P(RealRoadFieldTest, DoubleTapFixesTheTypedTextAndShiftDoubleTapPutsItBack) {
    const Field& field = GetParam();
    TestApplication& app = field.app(*desktop);
    const QString name = QString::fromLatin1(field.name);
    const AXElement element = field.prepare(*desktop, QString());
    ASSERT_TRUE(element);
    ASSERT_TRUE(typeWithXTest(typed));
    ASSERT_TRUE(pumpUntil([&] { return app.value(name) == typed; }));

    doubleTap();

    EXPECT_TRUE(pumpUntil([&] { return app.value(name) == fixed; })) << app.value(name)->toStdString();
    EXPECT_EQ(program->undoStore().count(), 1);
    EXPECT_EQ(element->copyAttributeValue(QStringLiteral("AXSelectedTextRange")).value.range(),
              (TextRange{fixed.size(), 0}));

    doubleTap(true);

    EXPECT_TRUE(pumpUntil([&] { return app.value(name) == typed; })) << app.value(name)->toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fields, RealRoadFieldTest,
                         ::testing::Values(allFields()[0], allFields()[1], allFields()[3]),
                         [](const auto& info) {
                             std::string label = info.param.label;
                             std::erase(label, ' ');
                             return label;
                         });

TEST_F(RealRoadTest, TypingWhileTheAnswerIsAwaitedIsNeverLost) {
    const auto answerGate = server.makeGate();
    answerWith({Step::waitFor(answerGate), Step::send(anthropicAnswer(fixed.toUtf8()))});
    TestApplication& app = *desktop->gtk;
    const AXElement element = allFields()[0].prepare(*desktop, QString());
    ASSERT_TRUE(element);
    ASSERT_TRUE(typeWithXTest(typed));
    ASSERT_TRUE(pumpUntil([&] { return app.value(QStringLiteral("entry")) == typed; }));

    doubleTap();
    ASSERT_TRUE(pumpUntil([&] { return !server.requestsTo("/v1/messages").empty(); }));
    ASSERT_TRUE(typeWithXTest(QStringLiteral(" Ok")));
    ASSERT_TRUE(
        pumpUntil([&] { return app.value(QStringLiteral("entry")) == typed + QStringLiteral(" Ok"); }));
    answerGate->open();
    ASSERT_TRUE(fixEnded());

    // The text changed under the fix: it stops and the field keeps all of the user's typing.
    EXPECT_EQ(app.value(QStringLiteral("entry")), typed + QStringLiteral(" Ok"));
    EXPECT_EQ(program->undoStore().count(), 0);
}

TEST_F(RealRoadTest, WithoutAccessibilityTheFixGoesThroughTheClipboardAndGivesItBack) {
    qputenv("NO_AT_BRIDGE", "1");
    const std::unique_ptr<TestApplication> app = desktop->startGtkWindow();
    qunsetenv("NO_AT_BRIDGE");
    ASSERT_TRUE(app);
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    ASSERT_TRUE(desktop->qt->putOnClipboard(
        {{QStringLiteral("text/plain"), "the user's words"}, {QStringLiteral("image/png"), png}}));
    ASSERT_TRUE(
        pumpUntil([&] { return desktop->pasteboard->string() == QStringLiteral("the user's words"); }));
    ASSERT_TRUE(app->set(QStringLiteral("entry"), typed));
    ASSERT_TRUE(app->focus(QStringLiteral("entry")));
    ASSERT_TRUE(pumpUntil([&] { return desktop->workspace->frontmostProcess() == app->pid(); }));

    doubleTap();

    EXPECT_TRUE(pumpUntil([&] { return app->value(QStringLiteral("entry")) == fixed; }))
        << app->value(QStringLiteral("entry"))->toStdString();
    ASSERT_TRUE(fixEnded());
    EXPECT_EQ(desktop->qt->clipboardData(QStringLiteral("text/plain")), QByteArray("the user's words"));
    EXPECT_EQ(desktop->qt->clipboardData(QStringLiteral("image/png")), png);
}

TEST_F(RealRoadTest, APasswordEntryIsNeitherReadNorWrittenNorCopied) {
    TestApplication& app = *desktop->gtk;
    ASSERT_TRUE(app.set(QStringLiteral("password"), typed));
    ASSERT_TRUE(app.focus(QStringLiteral("password")));
    ASSERT_TRUE(pumpUntil([&] { return desktop->workspace->frontmostProcess() == app.pid(); }));
    const qint64 clipboard = desktop->pasteboard->changeCount();

    doubleTap();

    const HUDModel& hud = program->hud().model();
    ASSERT_TRUE(pumpUntil([&] { return hud.state.value().kind == HUDModel::State::Kind::message; }));
    EXPECT_EQ(hud.state.value().text, QStringLiteral("Password fields are off limits"));
    for (const auto& request : server.requests()) { // the connection's warm-up only
        EXPECT_FALSE(request.body.contains("brwon")) << request.path.toStdString();
    }
    EXPECT_EQ(desktop->pasteboard->changeCount(), clipboard);
    EXPECT_EQ(app.value(QStringLiteral("password")), typed);
    EXPECT_EQ(program->undoStore().count(), 0);
}

} // namespace

} // namespace tazel::test
