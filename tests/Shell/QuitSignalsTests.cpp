#include "App/Shell/QuitSignals.h"
#include "Platform/Simulated/SimulatedPasteboard.h"
#include "TazelKit/Support/Async/TaskShutdown.h"
#include "tests/Shell/RoadTest.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace tazel {
namespace {

using test::corrected;
using test::misspelt;
using test::RoadTest;

const QString usersClipboard = QStringLiteral("the user's clipboard");

// A logout (SIGTERM), a closed terminal (SIGHUP) or Ctrl+C (SIGINT) while a fix pastes through the
// clipboard: the program quits as its menu's Quit does, the paste settles and the user's clipboard
// is given back. The clock stands still until the signal has come, so the paste is still settling
// then.
TEST_F(RoadTest, ASignalToEndDuringAPasteQuitsAndGivesTheClipboardBack) {
    world.defaults->set("useStubProvider", PlistValue(true));
    editor->quirks.noAccessibility = true; // the clipboard road
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(QuitSignals::name(signal).toStdString());
        field->setText(misspelt);
        world.desktop.pasteboard().setStringByOtherApp(usersClipboard);
        const int terminations = world.terminations;
        AppDelegate& program = world.launch();
        const QuitSignals quitSignals([&program](int) { program.quit(); }); // as the program's entry does
        for (int tap = 0; tap < 2; ++tap) {
            rightCtrl(true);
            wait(0.05);
            rightCtrl(false);
            wait(0.05);
        }
        ASSERT_TRUE(settle([&] { return world.desktop.pasteboard().string() == corrected; }));

        ASSERT_EQ(std::raise(signal), 0);
        ASSERT_TRUE(test::pumpUntil([&] { return world.terminations == terminations + 1; }));
        // What the program's entry does once its loop has ended (short of closing the main loop),
        // while time goes on.
        QTimer time;
        QObject::connect(&time, &QTimer::timeout,
                         [&] { world.clock.advance(std::chrono::milliseconds(20)); });
        time.start(1);
        EXPECT_TRUE(finishTasksRunningToEnd(AppDelegate::drainLimit));
        time.stop();
        drainTasks();
        world.program.reset();
        EXPECT_EQ(world.desktop.pasteboard().string(), usersClipboard);
    }
}

} // namespace
} // namespace tazel
