#include "tests/Common/PrivateSessionBus.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace tazel {
namespace {

// The program itself on the simulated desktop, offscreen with a session bus of its own.
class Smoke : public ::testing::Test {
protected:
    void SetUp() override {
        QString problem;
        bus = test::PrivateSessionBus::start(problem);
        if (!bus) {
            GTEST_SKIP() << problem.toStdString();
        }
    }

    void start(const std::vector<std::pair<QString, QString>>& variables) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        for (const auto& [name, value] : variables) {
            environment.insert(name, value);
        }
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TAZEL_PROGRAM), {QStringLiteral("--simulated-desktop")});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    std::unique_ptr<test::PrivateSessionBus> bus;
    QProcess program;
};

// One fix from the double tap to the written text.
TEST_F(Smoke, SimulatedDesktopRunsOneFix) {
    start({{"TAZEL_SIMULATED_SMOKE", "1"}});
    // A safety net for a hung program, not a timing assumption: the fix itself takes well under a second.
    ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_EQ(program.exitCode(), 0) << QString::fromUtf8(program.readAllStandardError()).toStdString();
    EXPECT_TRUE(output.contains("smoke: fixed")) << output.toStdString();
}

// Asked to end as a logout asks it, the program quits through its orderly road and ends normally,
// not killed by the signal.
TEST_F(Smoke, SIGTERMEndsTheProgramAsItsQuitDoes) {
    program.setProcessChannelMode(QProcess::MergedChannels);
    start({{"QT_LOGGING_RULES", "com.hethan.vossel.app.info=true"}});
    QByteArray output;
    while (!output.contains("Tazel launched") && program.waitForReadyRead(60000)) {
        output += program.readAll();
    }
    ASSERT_TRUE(output.contains("Tazel launched")) << output.toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
    output += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(output.contains("Quitting on SIGTERM")) << output.toStdString();
}

} // namespace
} // namespace tazel
