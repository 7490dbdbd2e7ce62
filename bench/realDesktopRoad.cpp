// The road of a fix without the model, on the real desktop: from the double tap of right Ctrl
// (typed through XTest) to the verified text, in a GTK text view of 2,000 characters with five
// misspelt words. The whole program is composed over the session's accessibility, keyboard and
// clipboard; its AI connection answers at once with the corrected text. Reports the time and the
// D-Bus round trips of one fix (libatspi's blocking requests; see bench/DbusRoundTrips.h).
#include "App/Shell/AppDelegate.h"
#include "App/Shell/StatusItemController.h"
#include "App/Shell/SystemTrayStatusItemHost.h"
#include "Platform/Linux/LinuxAccessibility.h"
#include "Platform/Linux/LinuxGlobalShortcuts.h"
#include "Platform/Linux/LinuxKeyboardEvents.h"
#include "Platform/Linux/LinuxPasteboard.h"
#include "Platform/Linux/LinuxScreens.h"
#include "Platform/Linux/LinuxWorkspace.h"
#include "Platform/XdgApplicationDirectory.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/SystemClock.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "bench/DbusRoundTrips.h"
#include "bench/MisspeltProse.h"
#include "tests/Common/AnthropicStream.h"
#include "tests/RealDesktop/Session/DesktopSession.h"
#include "tests/RealDesktop/Session/TestApplication.h"
#include "tests/RealDesktop/Session/TypedRun.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <future>

namespace tazel {
namespace {

constexpr quint32 controlR = 0xffe4;
constexpr quint32 shiftL = 0xffe1;

// The body, all of it at once.
class WholeBody final : public HttpBodyStream {
public:
    explicit WholeBody(QByteArray bytes) : bytes_(std::move(bytes)) {}
    Task<std::optional<QByteArray>> next() override {
        co_return bytes_.isEmpty() ? std::nullopt : std::optional(std::exchange(bytes_, QByteArray()));
    }

private:
    QByteArray bytes_;
};

// A connection that answers every request at once with a streamed answer of one text.
class AnsweringTransport final : public HttpTransport {
public:
    explicit AnsweringTransport(const QString& text) {
        QByteArray escaped = text.toUtf8();
        escaped.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
        body_ = test::anthropicAnswer(escaped);
    }
    Task<HttpResponse> send(HttpRequest request) override {
        HttpResponse response;
        response.head.statusCode = 200;
        response.head.headers = {{"Content-Type", "text/event-stream"}};
        response.head.url = request.url;
        response.body = std::make_shared<WholeBody>(
            request.url.path().endsWith(QStringLiteral("/messages")) ? body_ : QByteArray(R"({"data":[]})"));
        co_return response;
    }

private:
    QByteArray body_;
};

struct Road {
    // The machine's clocks, first in and last out.
    SystemClock clock;
    std::unique_ptr<test::DesktopSession> session;
    std::unique_ptr<LinuxWorkspace> workspace;
    std::unique_ptr<LinuxAccessibility> accessibility;
    std::unique_ptr<LinuxKeyboardEvents> keyboard;
    std::unique_ptr<LinuxPasteboard> pasteboard;
    LinuxScreens screens;
    QTemporaryDir home;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<LinuxGlobalShortcuts> shortcuts;
    std::unique_ptr<SystemTrayStatusItemHost> tray;
    std::unique_ptr<AppDelegate> program;
    std::unique_ptr<test::TestApplication> gtk;
};

Road* road = nullptr;

// Runs the main loop until `done` holds, within a few seconds.
template <class Condition>
bool runUntil(Condition done, int milliseconds = 20000) {
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool focusedHolds(qint32 pid, const QString& text) {
    const AXElement app = road->accessibility->applicationElement(pid);
    return runUntil([&] {
        const auto focused = app->copyAttributeValue(QStringLiteral("AXFocusedUIElement"));
        return focused.ok() && focused.value.element() &&
               focused.value.element()->copyAttributeValue(QStringLiteral("AXValue")).value.string() == text;
    });
}

void doubleTapToVerifiedText(benchmark::State& state) {
    const bench::Texts texts = bench::misspeltProse();
    const QString view = QStringLiteral("view");
    long trips = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!road->gtk->set(view, texts.original) || !road->gtk->focus(view) ||
            !road->gtk->select(view, 0, 0) || !focusedHolds(road->gtk->pid(), texts.original) ||
            !runUntil([] { return road->workspace->frontmostProcess() == road->gtk->pid(); })) {
            state.SkipWithError("the text view did not take the text");
            return;
        }
        // Another key first, so that the taps never join the last fix's pair as a third tap.
        test::pressWithXTest({{shiftL, true}, {shiftL, false}});
        const int fixes = road->program->undoStore().count();
        state.ResumeTiming();
        const long before = bench::dbusRoundTrips;
        test::pressWithXTest({{controlR, true}, {controlR, false}, {controlR, true}, {controlR, false}});
        const bool written = runUntil([&] { return road->program->undoStore().count() > fixes; });
        trips += bench::dbusRoundTrips - before;
        state.PauseTiming();
        const QString now = road->gtk->value(view).value_or(QString());
        if (!written || now != texts.corrected) {
            std::fprintf(stderr, "written %d, text differs from %lld\n", written,
                         static_cast<long long>(std::mismatch(now.begin(), now.end(), texts.corrected.begin(),
                                                              texts.corrected.end())
                                                    .first -
                                                now.begin()));
            state.SkipWithError("the fix did not write the corrected text");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(trips) / state.iterations());
}
BENCHMARK(doubleTapToVerifiedText)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same road while the user types a to z into the view right after the double tap, so that the
// write and the letters cross. Reports how many runs end intact: every letter typed, in one piece,
// and the user's words each as they were or as fixed (a write that stopped for the typing may leave
// some unfixed).
void doubleTapWhileTheUserTypes(benchmark::State& state) {
    const bench::Texts texts = bench::misspeltProse();
    const QString view = QStringLiteral("view");
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    long intact = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int length = static_cast<int>(texts.original.size());
        if (!road->gtk->set(view, texts.original) || !road->gtk->focus(view) ||
            !road->gtk->select(view, length, length) || !focusedHolds(road->gtk->pid(), texts.original) ||
            !runUntil([] { return road->workspace->frontmostProcess() == road->gtk->pid(); })) {
            state.SkipWithError("the text view did not take the text");
            return;
        }
        test::pressWithXTest({{shiftL, true}, {shiftL, false}});
        state.ResumeTiming();
        test::pressWithXTest({{controlR, true}, {controlR, false}, {controlR, true}, {controlR, false}});
        std::future<bool> typing = std::async(std::launch::async, [&alphabet] {
            return test::typeWithXTest(alphabet, std::chrono::milliseconds(12));
        });
        const bool ended = runUntil([&] {
            return typing.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                   !road->program->statusItem().busy();
        });
        state.PauseTiming();
        QString now;
        runUntil([&] {
            now = road->gtk->value(view).value_or(QString());
            return now.contains(QLatin1Char('z'));
        });
        if (ended && typing.get() &&
            test::keepsTypedRunWhole(now, alphabet, texts.original, texts.corrected)) {
            ++intact;
        }
        state.ResumeTiming();
    }
    state.counters["intact_runs"] = benchmark::Counter(static_cast<double>(intact));
    state.counters["runs"] = benchmark::Counter(static_cast<double>(state.iterations()));
}
BENCHMARK(doubleTapWhileTheUserTypes)->Unit(benchmark::kMillisecond)->Iterations(20);

bool start(Road& state, QString& problem) {
    state.workspace = LinuxWorkspace::create({});
    state.keyboard = LinuxKeyboardEvents::create(
        LinuxKeyboardEvents::Options{
            {}, [&state] { return state.clock.uptimeSeconds(); }, [] { return false; }},
        problem);
    if (!state.workspace || !state.keyboard) {
        return false;
    }
    LinuxAccessibility::Options options;
    options.frontmostProcess = [&state] { return state.workspace->frontmostProcess(); };
    state.accessibility = std::make_unique<LinuxAccessibility>(options);
    state.accessibility->setAccessibilityEnabled(true);
    state.pasteboard = std::make_unique<LinuxPasteboard>(*QGuiApplication::clipboard());
    state.defaults = std::make_unique<UserDefaults>(state.home.filePath(QStringLiteral("defaults.plist")));
    state.defaults->set(ZubExperience::enabledKey, PlistValue(false));
    state.defaults->set(ZubExperience::panelKey, PlistValue(false));
    state.defaults->set(QStringLiteral("hasCompletedOnboarding"), PlistValue(true));
    state.shortcuts = std::make_unique<LinuxGlobalShortcuts>(*state.defaults, *state.keyboard);
    state.tray = std::make_unique<SystemTrayStatusItemHost>();
    LoginItemService loginItem;
    loginItem.status = [] { return LoginItemService::Status::notRegistered; };
    loginItem.setEnabled = [](bool) {};
    loginItem.canRegisterDefault = [] { return false; };
    state.program = std::make_unique<AppDelegate>(PlatformServices{
        Platform{*state.accessibility, *state.keyboard, *state.pasteboard, *state.workspace, state.screens},
        *state.shortcuts,
        *state.defaults,
        std::make_shared<InMemoryKeychainBackend>(),
        loginItem,
        state.clock,
        std::make_shared<AnsweringTransport>(bench::misspeltProse().corrected),
        QUrl(QStringLiteral("https://managed.example/")),
        OverlayEnvironment::system(state.clock),
        *state.tray,
        QDBusConnection(QString()),
        UpdateFramework::Configuration{},
        nullptr,
        [](std::function<void()>) {},
        [] {},
        std::make_shared<XdgApplicationDirectory>(
            XdgApplicationDirectory::fromEnvironment(QProcessEnvironment::systemEnvironment())),
    });
    state.program->launch();
    SettingsStore& settings = state.program->settings();
    const auto saved =
        spawn([&settings]() -> Task<void> { co_await settings.saveAPIKey(QStringLiteral("sk-ant-bench")); });
    if (!runUntil([&] { return saved.isFinished(); })) {
        problem = QStringLiteral("the key was not kept");
        return false;
    }
    settings.providerChoice.set(ProviderChoice::claude);
    state.gtk = test::TestApplication::startGtkFields({}, problem);
    return state.gtk != nullptr;
}

} // namespace
} // namespace tazel

int main(int argc, char** argv) {
    using namespace tazel;
    benchmark::Initialize(&argc, argv);
    QString problem;
    bool noDisplay = false;
    Road state;
    state.session = test::DesktopSession::start(problem, noDisplay);
    if (!state.session) {
        std::fprintf(stderr, "The session did not start: %s\n", qUtf8Printable(problem));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (!start(state, problem)) {
        std::fprintf(stderr, "The road did not start: %s\n", qUtf8Printable(problem));
        return 1;
    }
    road = &state;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A write still on its way ends while the program it belongs to exists.
    drainTasks();
    state.program.reset();
    shutdownTasks();
    return 0;
}
