#include "tests/RealDesktop/ProgramRoad.h"

#include "App/AlwaysOn/AlwaysOnCoordinator.h"
#include "App/FixCoordination/ActionBarPresenter.h"
#include "App/InstructionPanel/ZubAutomaticCoordinator.h"
#include "App/Shell/StatusItemController.h"
#include "Platform/Simulated/SimulatedApplicationDirectory.h"
#include "TazelKit/Overlay/ActionBarController.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/TaskShutdown.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "tests/Common/AnthropicStream.h"
#include "tests/Common/InertLoginItem.h"
#include "tests/RealDesktop/LoopbackTransport.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

QByteArray jsonString(const QString& text) {
    QByteArray escaped = text.toUtf8();
    return escaped.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
}

} // namespace

void ProgramRoadTest::TearDown() {
    hudSubscriptions_.clear();
    // A write may still be on its way: it ends while the program it belongs to exists.
    drainTasks();
    program.reset();
    shortcuts.reset();
    if (desktop == nullptr) {
        return;
    }
    if (plainEntry_) {
        desktop->gtk->setPlaceholder(QStringLiteral("entry"), QStringLiteral("Search or type"));
    }
    // The tests after a road find the GTK window in front, as they do at the start (the keys some
    // of them post go to the window in front).
    desktop->gtk->present();
    pumpUntil([&] { return desktop->workspace->frontmostProcess() == desktop->gtk->pid(); });
}

void ProgramRoadTest::compose(const Switches& switches) {
    ASSERT_NE(desktop, nullptr);
    service.respond("/v1/installations", LoopbackHttpServer::Response::text(200, "{}", "application/json"));
    service.respond("/v1/cancel", LoopbackHttpServer::Response::text(200, "{}", "application/json"));
    anthropicAnswers(QString());

    UserDefaults& stored = defaults.defaults();
    const bool decisions = switches.decisionService || switches.automaticEdits;
    stored.set(ZubExperience::enabledKey, PlistValue(decisions));
    stored.set(ZubExperience::panelKey, PlistValue(decisions));
    stored.set(ZubAutomaticCoordinator::automaticKey, PlistValue(switches.automaticEdits));
    stored.set(ZubAutomaticCoordinator::liveKey, PlistValue(switches.automaticEdits));
    stored.set(ZubAutomaticCoordinator::liveCeilingKey, PlistValue(QStringLiteral("typo")));
    stored.set(QStringLiteral("alwaysOn"), PlistValue(switches.alwaysOn.has_value()));
    if (switches.alwaysOn) {
        stored.set(QStringLiteral("alwaysOnMode"), PlistValue(switches.alwaysOn->rawValue()));
    }
    stored.set(QStringLiteral("hasCompletedOnboarding"), PlistValue(!switches.firstRun));
    stored.set(QStringLiteral("useStubProvider"), PlistValue(false));
    const ProviderChoice choice = decisions             ? ProviderChoice::managed
                                  : switches.localTools ? ProviderChoice::local
                                                        : ProviderChoice::claude;
    if (switches.asBuilt) {
        stored.remove(QStringLiteral("providerChoice"));
    } else {
        stored.set(QStringLiteral("providerChoice"), PlistValue(choice.rawValue()));
    }

    shortcuts = std::make_unique<LinuxGlobalShortcuts>(stored, *desktop->keyboard);
    program = std::make_unique<AppDelegate>(PlatformServices{
        Platform{*desktop->accessibility, *desktop->keyboard, *desktop->pasteboard, *desktop->workspace,
                 desktop->screens},
        *shortcuts,
        stored,
        std::make_shared<InMemoryKeychainBackend>(),
        inertLoginItem(),
        desktop->clock,
        std::make_shared<LoopbackTransport>(anthropic.port(), desktop->clock),
        switches.asBuilt ? QUrl() : service.url(QStringLiteral("/")),
        OverlayEnvironment::system(desktop->clock),
        statusItemHost,
        QDBusConnection::sessionBus(),
        UpdateFramework::Configuration{},
        nullptr,
        [](std::function<void()>) {},
        [this] { ++terminations; },
        std::make_shared<SimulatedApplicationDirectory>(),
    });
    program->launch();
    // The HUD and the action bar's confirmations.
    for (HUDController* hud : {&program->hud(), &program->actionBar().confirmation()}) {
        hudSubscriptions_.push_back(hud->model().state.subscribe([this](const HUDModel::State& state) {
            if (state.kind == HUDModel::State::Kind::message) {
                hudMessages_.push_back(state.text);
            }
        }));
    }
    SettingsStore& settings = program->settings();
    if (choice == ProviderChoice::claude && !switches.asBuilt) {
        runOnMain([&]() -> Task<void> { co_await settings.saveAPIKey(QStringLiteral("sk-ant-road")); });
    }
    // The launch's look-up of the key announces a settings change when it answers, which would
    // cancel a request under way: let it answer first.
    runUntilFinished(settings.apiKeyLookup());
    pumpMainLoop();
}

void ProgramRoadTest::anthropicAnswers(const QString& text) {
    answerWith({LoopbackHttpServer::Step::send(anthropicAnswer(jsonString(text)))});
}

void ProgramRoadTest::answerWith(std::vector<LoopbackHttpServer::Step> steps) {
    anthropic.respond("/v1/messages", LoopbackHttpServer::Response{
                                          200, {{"Content-Type", "text/event-stream"}}, std::move(steps)});
}

void ProgramRoadTest::serviceAnswers(const QByteArray& path, const QByteArray& json) {
    service.respond(path, LoopbackHttpServer::Response::text(200, json, "application/json"));
}

QByteArray ProgramRoadTest::typoDecision() {
    return R"({"version":1,"answers":{)"
           R"("is_complete":{"type":"noul","noul":0.95},)"
           R"("needs_edit":{"type":"noul","noul":0.95},)"
           R"("context":{"type":"choice","choice":"casual_chat","confidence":0.9,"probabilities":)"
           R"({"casual_chat":0.65,"work_chat":0.05,"formal_email":0.05,"casual_email":0.05,)"
           R"("code_or_commit":0.05,"search":0.05,"form_field":0.05,"other":0.05}},)"
           R"("edit_size":{"type":"choice","choice":"typo","confidence":0.9,"probabilities":)"
           R"({"typo":0.6,"polish":0.2,"rewrite":0.2}}}})";
}

AXElement ProgramRoadTest::prepare(const Field& field, const QString& text) {
    if (!field.qt && !field.multiLine && !plainEntry_) {
        plainEntry_ =
            desktop->gtk->setPlaceholder(QString::fromLatin1(field.name), QStringLiteral("Message"));
    }
    return field.prepare(*desktop, text);
}

bool ProgramRoadTest::watches(const FocusWatcher& watcher, const AXElement& element) {
    return pumpUntil(
        [&] { return watcher.focusedElement() && sameElement(watcher.focusedElement(), element); });
}

void ProgramRoadTest::doubleTap(bool shift) {
    std::vector<std::pair<quint32, bool>> keys{
        {Keys::controlR, true}, {Keys::controlR, false}, {Keys::controlR, true}, {Keys::controlR, false}};
    if (shift) {
        keys.insert(keys.begin(), {Keys::shiftL, true});
        keys.push_back({Keys::shiftL, false});
    }
    ASSERT_TRUE(pressWithXTest(keys));
}

void ProgramRoadTest::tripleTap() {
    ASSERT_TRUE(pressWithXTest({{Keys::controlR, true},
                                {Keys::controlR, false},
                                {Keys::controlR, true},
                                {Keys::controlR, false},
                                {Keys::controlR, true},
                                {Keys::controlR, false}}));
}

int ProgramRoadTest::barItemIndex(const QString& id) const {
    const std::vector<ActionBarItem>& items = program->actionBar().bar().model().items.value();
    for (size_t index = 0; index < items.size(); ++index) {
        if (items[index].id == id) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

void ProgramRoadTest::selectBarItem(const QString& id) {
    const int target = barItemIndex(id);
    ASSERT_GE(target, 0) << id.toStdString();
    const auto selected = [this] { return program->actionBar().bar().model().selected.value(); };
    for (int presses = 0; selected() != target && presses < 10; ++presses) {
        const int before = selected();
        press(Keys::down);
        ASSERT_TRUE(pumpUntil([&] { return selected() != before; }));
    }
    ASSERT_EQ(selected(), target);
}

bool ProgramRoadTest::holdUntil(const std::function<bool()>& shown) {
    if (!pressWithXTest({{Keys::controlR, true}})) {
        return false;
    }
    const bool done = pumpUntil(shown, std::chrono::seconds(10));
    return pressWithXTest({{Keys::controlR, false}}) && done;
}

void ProgramRoadTest::press(quint32 keysym) {
    ASSERT_TRUE(pressWithXTest({{keysym, true}, {keysym, false}}));
}

bool ProgramRoadTest::settles() {
    return pumpUntil([&] { return !program->activity().isBusy && !program->statusItem().busy(); });
}

std::optional<QString> ProgramRoadTest::awaitHUDMessage() {
    if (!pumpUntil([&] { return !hudMessages_.empty(); })) {
        return std::nullopt;
    }
    return hudMessages_.back();
}

std::optional<TextRange> ProgramRoadTest::selectionOf(const AXElement& element) {
    const auto range = element->copyAttributeValue(QStringLiteral("AXSelectedTextRange"));
    return range.ok() ? range.value.range() : std::nullopt;
}

} // namespace tazel::test
