#include "tests/Common/PrivateSessionBus.h"
#include "tests/RealDesktop/RealDesktop.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <array>

namespace tazel::test {

namespace {

// The format of the program's log lines in these tests (the one the README shows): its time, then
// its area.
constexpr const char* logPattern = "%{time hh:mm:ss.zzz} %{category}: %{message}";

// The lines of the program's output from the one that tells that the X server is gone, each not in
// the format of `logPattern`.
QStringList unformattedLinesAfterTheServerWent(const QByteArray& output) {
    static const QRegularExpression formatted(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} [\\w.]+: "));
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList unformatted;
    bool gone = false;
    for (const QString& line : lines) {
        gone = gone || line.contains(QLatin1String("The X11 connection broke"));
        if (gone && !formatted.match(line).hasMatch()) {
            unformatted << line;
        }
    }
    return unformatted;
}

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
        environment.insert("QT_MESSAGE_PATTERN", logPattern);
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
// program stops its threads in order and ends with status 1, never by a crash, and says so in lines
// of the same format as all the others.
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
            // Every line after it has the time and the area as every other line does.
            const QStringList unformatted = unformattedLinesAfterTheServerWent(program.output);
            EXPECT_TRUE(unformatted.isEmpty()) << unformatted.join(QLatin1Char('\n')).toStdString();
        }
    }
}

} // namespace

} // namespace tazel::test
