// The capture of a real field: the focused element, its value and selection (AXTextProvider's
// capture) and the bounds of the caret, in a GTK text view and a Qt text edit of 2,000 characters,
// under a session of the benchmark's own (Xvfb, D-Bus, AT-SPI, openbox; see
// tests/RealDesktop/Session). Reports the time of one capture and its D-Bus round trips to the
// application: every blocking call libatspi makes is counted, by standing in for libdbus's two
// calls that send a request and wait for its reply. The trust check of the capture asks the
// session bus twice more (through Qt D-Bus, not counted here).
#include "Platform/Linux/LinuxAccessibility.h"
#include "Platform/Linux/LinuxScreens.h"
#include "Platform/Linux/LinuxWorkspace.h"
#include "Platform/Simulated/SimulatedDesktop.h"
#include "Platform/UserDefaults.h"
#include "TazelKit/Support/Async/SystemClock.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "tests/RealDesktop/Session/DesktopSession.h"
#include "tests/RealDesktop/Session/TestApplication.h"

#include "bench/DbusRoundTrips.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace tazel {
namespace {

struct Desktop {
    std::unique_ptr<test::DesktopSession> session;
    std::unique_ptr<LinuxWorkspace> workspace;
    std::unique_ptr<LinuxAccessibility> accessibility;
    LinuxScreens screens;
    SimulatedDesktop simulated;
    std::unique_ptr<test::TestApplication> gtk;
    std::unique_ptr<test::TestApplication> qt;

    Platform platform() {
        return Platform{*accessibility, simulated.keyboard(), simulated.pasteboard(), *workspace, screens};
    }
};

Desktop* desktop = nullptr;

// Prose of 2,000 characters over a few lines.
QString prose() {
    QString text;
    for (int line = 0; text.size() < 2000; ++line) {
        text +=
            QStringLiteral("Line %1 has a few plain words that a person might type in a note.\n").arg(line);
    }
    text.truncate(2000);
    return text;
}

// Waits, within a few seconds, until the application's focused element holds the text.
bool focusedHolds(qint32 pid, const QString& text) {
    const AXElement app = desktop->accessibility->applicationElement(pid);
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        const auto focused = app->copyAttributeValue(QStringLiteral("AXFocusedUIElement"));
        if (focused.ok() && focused.value.element() &&
            focused.value.element()->copyAttributeValue(QStringLiteral("AXValue")).value.string() == text) {
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

void capture(benchmark::State& state, test::TestApplication& window, const QString& field) {
    const QString text = prose();
    if (!window.set(field, text) || !window.focus(field) || !window.select(field, 1000, 1000) ||
        !focusedHolds(window.pid(), text)) {
        state.SkipWithError("the field did not take the text");
        return;
    }
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    SystemClock clock;
    WriteEngine engine(defaults, clock);
    const AXTextProvider provider(desktop->platform(), nullptr, desktop->simulated.pasteboard(), engine);
    long trips = 0;
    for (auto _ : state) {
        const long before = bench::dbusRoundTrips;
        const TextCapture captured = provider.capture(window.pid());
        const auto caret = captured.element->copyParameterizedAttributeValue(
            QStringLiteral("AXBoundsForRange"), TextRange{captured.selectedRange->location, 0});
        trips += bench::dbusRoundTrips - before;
        if (captured.text.size() != 2000 || !caret.ok()) {
            state.SkipWithError("the capture did not read the field");
            return;
        }
    }
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(trips) / state.iterations());
}

void gtkTextView(benchmark::State& state) {
    capture(state, *desktop->gtk, QStringLiteral("view"));
}
BENCHMARK(gtkTextView)->Unit(benchmark::kMillisecond);

void qtTextEdit(benchmark::State& state) {
    capture(state, *desktop->qt, QStringLiteral("edit"));
}
BENCHMARK(qtTextEdit)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tazel

int main(int argc, char** argv) {
    using namespace tazel;
    benchmark::Initialize(&argc, argv);
    QString problem;
    bool noDisplay = false;
    Desktop state;
    state.session = test::DesktopSession::start(problem, noDisplay);
    if (!state.session) {
        std::fprintf(stderr, "The session did not start: %s\n", qUtf8Printable(problem));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    state.workspace = LinuxWorkspace::create({});
    LinuxAccessibility::Options options;
    options.frontmostProcess = [&state] { return state.workspace->frontmostProcess(); };
    state.accessibility = std::make_unique<LinuxAccessibility>(options);
    state.accessibility->setAccessibilityEnabled(true);
    state.gtk = test::TestApplication::startGtkFields({}, problem);
    state.qt = test::TestApplication::startQtFields(problem);
    if (!state.workspace || !state.gtk || !state.qt) {
        std::fprintf(stderr, "The desktop did not start: %s\n", qUtf8Printable(problem));
        return 1;
    }
    desktop = &state;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
