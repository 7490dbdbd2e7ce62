#include "tests/Common/PrivateSessionBus.h"
#include "tests/RealDesktop/RealDesktop.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>

#include <gtest/gtest.h>

#include <array>

namespace tazel::test {

namespace {

// One program of the test's own: on a display and a session bus of its own (so that several run
// at once and a keyring call fails at once), and on the session's accessibility bus.
struct OwnProgram {
    DesktopSession::Display display;
    std::unique_ptr<PrivateSessionBus> bus;
    QProcess process;
    QByteArray output;

    void start(const QString& accessibilityBus) {
        QString problem;
        bus = PrivateSessionBus::start(problem);
        ASSERT_TRUE(bus) << problem.toStdString();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display.name);
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        environment.insert("AT_SPI_BUS_ADDRESS", accessibilityBus);
        environment.insert("QT_LOGGING_RULES", "com.hethan.vossel.app.info=true");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(TAZEL_PROGRAM), {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    bool waitUntilLaunched() {
        while (!output.contains("Tazel launched") && process.waitForReadyRead(30000)) {
            output += process.readAll();
        }
        return output.contains("Tazel launched");
    }
};

// The program's X server is killed under it, twenty times (five programs at a time): each time the
// program stops its threads in order and ends with status 1, never by a crash.
TEST_F(RealDesktopTest, TheProgramEndsInOrderWhenItsXServerGoes) {
    QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                            QStringLiteral("org.a11y.Bus"));
    const QDBusReply<QString> accessibilityBus = launcher.call(QStringLiteral("GetAddress"));
    ASSERT_TRUE(accessibilityBus.isValid()) << accessibilityBus.error().message().toStdString();

    for (int batch = 0; batch < 4; ++batch) {
        QString problem;
        std::vector<DesktopSession::Display> displays = DesktopSession::startDisplays(5, problem);
        ASSERT_FALSE(displays.empty()) << problem.toStdString();
        std::array<OwnProgram, 5> programs;
        for (std::size_t index = 0; index < programs.size(); ++index) {
            programs[index].display = std::move(displays[index]);
            ASSERT_NO_FATAL_FAILURE(programs[index].start(accessibilityBus.value()));
        }
        for (OwnProgram& program : programs) {
            ASSERT_TRUE(program.waitUntilLaunched()) << program.output.toStdString();
        }
        for (OwnProgram& program : programs) {
            program.display.server->kill();
        }
        for (OwnProgram& program : programs) {
            program.display.server->waitForFinished(5000);
            ASSERT_TRUE(program.process.waitForFinished(30000)) << "the program did not end";
            program.output += program.process.readAll();
            EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit) << program.output.toStdString();
            EXPECT_EQ(program.process.exitCode(), 1);
            EXPECT_TRUE(program.output.contains("Threads stopped after the X server went away"))
                << program.output.toStdString();
        }
    }
}

} // namespace

} // namespace tazel::test
