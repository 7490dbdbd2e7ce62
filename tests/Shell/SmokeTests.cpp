#include "tests/Common/PrivateSessionBus.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace tazel {
namespace {

// The program itself, on the simulated desktop offscreen with a session bus of its own, through
// one fix from the double tap to the written text.
TEST(Smoke, SimulatedDesktopRunsOneFix) {
    QString problem;
    const auto bus = test::PrivateSessionBus::start(problem);
    if (!bus) {
        GTEST_SKIP() << problem.toStdString();
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
    environment.insert("TAZEL_SIMULATED_SMOKE", "1");
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAZEL_PROGRAM), {QStringLiteral("--simulated-desktop")});
    ASSERT_TRUE(program.waitForStarted(10000));
    // A safety net for a hung program, not a timing assumption: the fix itself takes well under a second.
    ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_EQ(program.exitCode(), 0) << QString::fromUtf8(program.readAllStandardError()).toStdString();
    EXPECT_TRUE(output.contains("smoke: fixed")) << output.toStdString();
}

} // namespace
} // namespace tazel
