// The roads of the program on the real desktop, keys typed through XTest, in a GTK text view; the
// whole program is composed over the session's accessibility, keyboard and clipboard, and its
// connections (the Anthropic API, the decision service) answer at once. Each reports the time of
// one pass, its D-Bus round trips (blocking libdbus requests: libatspi's to the applications, Qt's
// on the session bus; see bench/DbusRoundTrips.h) and the CPU time of this process's threads meanwhile
// (cpu_ms):
// - the double tap: from the taps to the verified text, in 2,000 characters with five misspelt
//   words (the classic fix on the user's key);
// - the same while the user types on, in a burst or at a typist's pace, in the GTK text view and a
//   Qt plain-text edit: how many runs keep the typing whole;
// - the instruction: from pressing right Ctrl to the panel on screen, less the hold the gesture
//   waits for (panel_ms), plus from Return to the written edit (edit_ms), with the decision
//   service's experience;
// - always-on's pause: from the last typed key to the pill on screen, less the pause always-on
//   waits for (suggest mode on the user's key).
// The times left out are the user's; what remains is the program's own, with the answers of the
// text view and the X server it waits for.
#include "App/AlwaysOn/AlwaysOnCoordinator.h"
#include "App/InstructionPanel/InstructionInputPanel.h"
#include "App/InstructionPanel/InstructionPanelController.h"
#include "App/InstructionPanel/ZubAutomaticCoordinator.h"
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
#include "TazelKit/Hotkey/HotkeyController.h"
#include "TazelKit/Overlay/FixPillController.h"
#include "TazelKit/Settings/AlwaysOnMode.h"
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
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>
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

const QString instructionText = QStringLiteral("Make it formal");
const QString instructionEdit = QStringLiteral("I would be glad to meet you at the station.");
// Always-on's typed sentence of one pass (each pass its own, so that no answer comes from the
// cache) and its correction.
QString pauseSentence(int pass) {
    return QStringLiteral("On day %1 I beleive teh meeting is tommorow. ").arg(pass);
}
const QRegularExpression pausePass(QStringLiteral("On day (\\d+) I beleive"));

QByteArray jsonEscaped(const QString& text) {
    QByteArray escaped = text.toUtf8();
    return escaped.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
}

// A connection that answers every request at once: the Anthropic API with the corrected prose (and
// the letters typed after it before the capture, which a model keeps) or the correction of
// always-on's sentence, the decision service's instruction with an edit.
class AnsweringTransport final : public HttpTransport {
public:
    explicit AnsweringTransport(bench::Texts prose) : prose_(std::move(prose)) {}
    Task<HttpResponse> send(HttpRequest request) override {
        HttpResponse response;
        response.head.statusCode = 200;
        response.head.url = request.url;
        const QString path = request.url.path();
        QByteArray body = R"({"data":[]})";
        if (path.endsWith(QStringLiteral("/messages"))) {
            response.head.headers = {{"Content-Type", "text/event-stream"}};
            const QRegularExpressionMatch pass = pausePass.match(QString::fromUtf8(request.body));
            body = pass.hasMatch() ? test::anthropicAnswer(jsonEscaped(
                                         QStringLiteral("On day %1 I believe the meeting is tomorrow. ")
                                             .arg(pass.captured(1))))
                                   : proseAnswer(request.body);
        } else {
            response.head.headers = {{"Content-Type", "application/json"}};
            if (path.endsWith(QStringLiteral("/instruction"))) {
                body = R"({"version":1,"route":"tone","result":{"kind":"edit","text":")" +
                       jsonEscaped(instructionEdit) + R"("}})";
            } else if (!path.endsWith(QStringLiteral("/models"))) {
                body = "{}";
            }
        }
        response.body = std::make_shared<WholeBody>(std::move(body));
        co_return response;
    }

private:
    QByteArray proseAnswer(const QByteArray& requestBody) const {
        const QJsonDocument request = QJsonDocument::fromJson(requestBody);
        const QString asked =
            request[QStringLiteral("messages")][0][QStringLiteral("content")][0][QStringLiteral("text")]
                .toString();
        const qsizetype at = asked.indexOf(prose_.original);
        QString typed;
        if (at >= 0) {
            for (const QChar character : asked.mid(at + prose_.original.size())) {
                if (character < QLatin1Char('a') || character > QLatin1Char('z')) {
                    break;
                }
                typed += character;
            }
        }
        return test::anthropicAnswer(jsonEscaped(prose_.corrected + typed));
    }

    bench::Texts prose_;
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
    std::unique_ptr<SystemTrayStatusItemHost> tray;
    std::unique_ptr<test::TestApplication> gtk;
    std::unique_ptr<test::TestApplication> qt;
    // The program, composed for the road under way.
    enum class Kind { classicFix, instruction, alwaysOnPause };
    std::optional<Kind> composed;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<LinuxGlobalShortcuts> shortcuts;
    std::unique_ptr<AppDelegate> program;
};

Road* road = nullptr;

// Runs the main loop until `done` holds, within a few seconds. `done` is looked at after each
// turn of the loop, which sleeps while nothing happens, so that the process's CPU time is the
// program's own; a slow tick wakes it for what changes on other threads and for the deadline.
template <class Condition>
bool runUntil(Condition done, int milliseconds = 20000) {
    const QDeadlineTimer deadline(milliseconds);
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The CPU time of this process, all its threads, in milliseconds.
double cpuMilliseconds() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

bool compose(Road::Kind kind);

// A multi-line field of a test window: the GTK text view or the Qt plain-text edit.
struct TextArea {
    test::TestApplication& window;
    QString name;
};

TextArea gtkView() {
    return {*road->gtk, QStringLiteral("view")};
}

// Puts the text into the field with the caret at `caret`, focused in front and with the X server's
// input focus (where typed keys go). Returns the field's element.
AXElement prepare(const TextArea& field, const QString& text, int caret) {
    test::TestApplication& window = field.window;
    const qint32 pid = window.pid();
    if (!window.set(field.name, text) || !window.focus(field.name) ||
        !window.select(field.name, caret, caret)) {
        return nullptr;
    }
    const AXElement app = road->accessibility->applicationElement(pid);
    AXElement focused;
    runUntil([&] {
        if (road->workspace->frontmostProcess() != pid || test::inputFocusProcess() != pid) {
            return false;
        }
        const auto answer = app->copyAttributeValue(QStringLiteral("AXFocusedUIElement"));
        focused = answer.ok() ? answer.value.element() : nullptr;
        return focused &&
               focused->copyAttributeValue(QStringLiteral("AXRole")).value.string() ==
                   QStringLiteral("AXTextArea") &&
               focused->copyAttributeValue(QStringLiteral("AXValue")).value.string() == text;
    });
    return focused;
}

AXElement prepare(const QString& text, int caret) {
    return prepare(gtkView(), text, caret);
}

double millisecondsSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void doubleTapToVerifiedText(benchmark::State& state) {
    if (!compose(Road::Kind::classicFix)) {
        state.SkipWithError("the program did not start");
        return;
    }
    const bench::Texts texts = bench::misspeltProse();
    const QString view = QStringLiteral("view");
    long trips = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!prepare(texts.original, 0)) {
            state.SkipWithError("the text view did not take the text");
            return;
        }
        // Another key first, so that the taps never join the last fix's pair as a third tap.
        test::pressWithXTest({{shiftL, true}, {shiftL, false}});
        const int fixes = road->program->undoStore().count();
        state.ResumeTiming();
        const long before = bench::dbusRoundTrips;
        const double cpuBefore = cpuMilliseconds();
        test::pressWithXTest({{controlR, true}, {controlR, false}, {controlR, true}, {controlR, false}});
        const bool written = runUntil([&] { return road->program->undoStore().count() > fixes; });
        cpu += cpuMilliseconds() - cpuBefore;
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
    state.counters["cpu_ms"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
}
BENCHMARK(doubleTapToVerifiedText)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same road while the user types a to z right after the double tap, so that the write and the
// letters cross: in the GTK text view (the first argument 0) or the Qt plain-text edit (1), a key
// every so many milliseconds (the second argument: 12 for a burst, 120 for a typist). Reports how
// many runs end intact: every letter typed, in one piece, and the user's words each as they were or
// as fixed (a write that stopped for the typing may leave some unfixed).
void doubleTapWhileTheUserTypes(benchmark::State& state) {
    if (!compose(Road::Kind::classicFix)) {
        state.SkipWithError("the program did not start");
        return;
    }
    const TextArea field = state.range(0) == 0 ? gtkView() : TextArea{*road->qt, QStringLiteral("plain")};
    const std::chrono::milliseconds between(state.range(1));
    const bench::Texts texts = bench::misspeltProse();
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    long intact = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!prepare(field, texts.original, static_cast<int>(texts.original.size()))) {
            state.SkipWithError("the field did not take the text");
            return;
        }
        test::pressWithXTest({{shiftL, true}, {shiftL, false}});
        state.ResumeTiming();
        test::pressWithXTest({{controlR, true}, {controlR, false}, {controlR, true}, {controlR, false}});
        std::future<bool> typing = std::async(
            std::launch::async, [&alphabet, between] { return test::typeWithXTest(alphabet, between); });
        const bool ended = runUntil([&] {
            return typing.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                   !road->program->statusItem().busy();
        });
        state.PauseTiming();
        QString now;
        runUntil([&] {
            now = field.window.value(field.name).value_or(QString());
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
BENCHMARK(doubleTapWhileTheUserTypes)
    ->ArgNames({"qt", "key_ms"})
    ->Args({0, 12})
    ->Args({0, 120})
    ->Args({1, 120})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void instructionHoldToWrittenEdit(benchmark::State& state) {
    if (!compose(Road::Kind::instruction)) {
        state.SkipWithError("the program did not start");
        return;
    }
    const QString view = QStringLiteral("view");
    const QString typed = QStringLiteral("see you at the station");
    InstructionPanelController& panel = road->program->instructionPanel();
    const double hold = road->program->hotkey().menuHoldDuration() * 1000;
    long trips = 0;
    double toPanel = 0;
    double toEdit = 0;
    double cpu = 0;
    for (auto _ : state) {
        if (!prepare(typed, static_cast<int>(typed.size()))) {
            state.SkipWithError("the text view did not take the text");
            return;
        }
        test::pressWithXTest({{shiftL, true}, {shiftL, false}});
        const int edits = road->program->undoStore().count();
        long before = bench::dbusRoundTrips;
        double cpuBefore = cpuMilliseconds();
        QElapsedTimer timer;
        timer.start();
        test::pressWithXTest({{controlR, true}});
        const bool shown = runUntil([&] { return panel.isShown(); });
        const double opening = millisecondsSince(timer) - hold;
        cpu += cpuMilliseconds() - cpuBefore;
        trips += bench::dbusRoundTrips - before;
        test::pressWithXTest({{controlR, false}});
        // Keys go to the panel once the X server gives it the input focus and the toolkit its input.
        const bool keyboard = shown && runUntil([&] {
                                  return test::inputFocus() == panel.panel().winId() &&
                                         QGuiApplication::focusWindow() == panel.panel().windowHandle() &&
                                         QApplication::focusWidget() == panel.panel().input();
                              });
        if (!keyboard) {
            state.SkipWithError("the panel did not take the keyboard");
            return;
        }
        test::typeWithXTest(instructionText);
        if (!runUntil([&] { return panel.panel().input()->text() == instructionText; })) {
            state.SkipWithError("the panel did not take the instruction");
            return;
        }
        before = bench::dbusRoundTrips;
        cpuBefore = cpuMilliseconds();
        timer.restart();
        test::pressWithXTest({{0xff0d, true}, {0xff0d, false}});
        // The edit is written once its undo entry is kept (after the write's verification).
        const bool kept = runUntil([&] { return road->program->undoStore().count() > edits; });
        const double writing = millisecondsSince(timer);
        cpu += cpuMilliseconds() - cpuBefore;
        trips += bench::dbusRoundTrips - before;
        const bool written = kept && road->gtk->value(view) == instructionEdit;
        // The panel is gone once the toolkit has seen it lose the focus too (a late notice of it
        // ends the next hold).
        if (!written || !runUntil([&] {
                return !panel.isShown() && !road->program->activity().isBusy &&
                       QGuiApplication::focusWindow() == nullptr;
            })) {
            state.SkipWithError("the instruction's edit was not written");
            return;
        }
        toPanel += opening;
        toEdit += writing;
        state.SetIterationTime((opening + writing) / 1000);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(trips) / iterations);
    state.counters["panel_ms"] = benchmark::Counter(toPanel / iterations);
    state.counters["edit_ms"] = benchmark::Counter(toEdit / iterations);
    state.counters["cpu_ms"] = benchmark::Counter(cpu / iterations);
}
BENCHMARK(instructionHoldToWrittenEdit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void alwaysOnPauseToPill(benchmark::State& state) {
    if (!compose(Road::Kind::alwaysOnPause)) {
        state.SkipWithError("the program did not start");
        return;
    }
    FixPillController& pill = road->program->alwaysOn().pill();
    const FocusWatcher& watcher = road->program->alwaysOn().watcher();
    const double pause = watcher.idleDelay() * 1000;
    long trips = 0;
    double cpu = 0;
    int pass = 0;
    for (auto _ : state) {
        const AXElement field = prepare(QString(), 0);
        // Always-on watches the field once its focus watcher has seen it take the focus.
        if (!field || !runUntil([&] {
                const AXElement watched = watcher.focusedElement();
                return watched && sameElement(watched, field);
            })) {
            state.SkipWithError("the text view did not take the focus");
            return;
        }
        // The last pass's pill goes with the text it was offered for.
        if (!runUntil([&] { return !pill.isVisible(); })) {
            state.SkipWithError("the last pill stayed");
            return;
        }
        const QString sentence = pauseSentence(++pass);
        // Typed at a fast typist's pace while the program runs, as a user types: a burst of keys
        // faster than the text view takes them would leave the field's text behind the keys.
        // The pause starts at the last key, typed apart.
        std::future<bool> typing = std::async(std::launch::async, [&sentence] {
            return test::typeWithXTest(sentence.chopped(1), std::chrono::milliseconds(15));
        });
        if (!runUntil(
                [&] { return typing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }) ||
            !typing.get() || !test::typeWithXTest(sentence.right(1))) {
            state.SkipWithError("the sentence was not typed");
            return;
        }
        const long before = bench::dbusRoundTrips;
        const double cpuBefore = cpuMilliseconds();
        QElapsedTimer timer;
        timer.start();
        const bool offered = runUntil([&] { return pill.isVisible(); });
        const double own = millisecondsSince(timer) - pause;
        cpu += cpuMilliseconds() - cpuBefore;
        trips += bench::dbusRoundTrips - before;
        if (!offered || road->gtk->value(QStringLiteral("view")) != sentence) {
            state.SkipWithError("no correction was offered");
            return;
        }
        state.SetIterationTime(own / 1000);
    }
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(trips) / state.iterations());
    state.counters["cpu_ms"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
}
BENCHMARK(alwaysOnPauseToPill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

bool compose(Road::Kind kind) {
    Road& state = *road;
    if (state.composed == kind) {
        return true;
    }
    drainTasks();
    state.program.reset();
    state.shortcuts.reset();
    state.home = std::make_unique<QTemporaryDir>();
    state.defaults = std::make_unique<UserDefaults>(state.home->filePath(QStringLiteral("defaults.plist")));
    UserDefaults& defaults = *state.defaults;
    const bool decisions = kind == Road::Kind::instruction;
    defaults.set(ZubExperience::enabledKey, PlistValue(decisions));
    defaults.set(ZubExperience::panelKey, PlistValue(decisions));
    defaults.set(ZubAutomaticCoordinator::automaticKey, PlistValue(false));
    defaults.set(ZubAutomaticCoordinator::liveKey, PlistValue(false));
    defaults.set(QStringLiteral("alwaysOn"), PlistValue(kind == Road::Kind::alwaysOnPause));
    defaults.set(QStringLiteral("alwaysOnMode"), PlistValue(AlwaysOnMode(AlwaysOnMode::suggest).rawValue()));
    defaults.set(QStringLiteral("hasCompletedOnboarding"), PlistValue(true));
    defaults.set(QStringLiteral("useStubProvider"), PlistValue(false));
    const ProviderChoice choice = decisions ? ProviderChoice::managed : ProviderChoice::claude;
    defaults.set(QStringLiteral("providerChoice"), PlistValue(choice.rawValue()));
    state.shortcuts = std::make_unique<LinuxGlobalShortcuts>(defaults, *state.keyboard);
    LoginItemService loginItem;
    loginItem.status = [] { return LoginItemService::Status::notRegistered; };
    loginItem.setEnabled = [](bool) {};
    loginItem.canRegisterDefault = [] { return false; };
    state.program = std::make_unique<AppDelegate>(PlatformServices{
        Platform{*state.accessibility, *state.keyboard, *state.pasteboard, *state.workspace, state.screens},
        *state.shortcuts,
        defaults,
        std::make_shared<InMemoryKeychainBackend>(),
        loginItem,
        state.clock,
        std::make_shared<AnsweringTransport>(bench::misspeltProse()),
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
    state.composed = kind;
    SettingsStore& settings = state.program->settings();
    if (choice == ProviderChoice::claude) {
        const auto saved = spawn(
            [&settings]() -> Task<void> { co_await settings.saveAPIKey(QStringLiteral("sk-ant-bench")); });
        if (!runUntil([&] { return saved.isFinished(); })) {
            return false;
        }
    }
    // The launch's look-up of the key announces a settings change when it answers: let it answer
    // before the first pass.
    const TaskHandle<void>& lookup = settings.apiKeyLookup();
    return runUntil([&] { return lookup.isFinished(); });
}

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
    state.tray = std::make_unique<SystemTrayStatusItemHost>();
    state.gtk = test::TestApplication::startGtkFields({}, problem);
    if (!state.gtk) {
        return false;
    }
    state.qt = test::TestApplication::startQtFields(problem);
    return state.qt != nullptr;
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
