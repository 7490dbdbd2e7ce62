#include "App/Shell/RunMode.h"
#include "App/Shell/SingleInstance.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(RunMode, PlainStartNeedsTheRealDesktopAndAnythingElseIsAskedAgain) {
    struct Row {
        QStringList arguments;
        RunMode mode;
    };
    const Row rows[] = {
        {{}, RunMode::realDesktop},
        {{"--simulated-desktop"}, RunMode::simulatedDesktop},
        {{"--simulated-desktop", "extra"}, RunMode::usage},
        {{"--simulated"}, RunMode::usage},
        {{"-h"}, RunMode::usage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        EXPECT_EQ(runModeFor(row.arguments), row.mode);
    }
}

TEST(RunMode, TheRealDesktopNeedsAnX11Display) {
    struct Row {
        const char* display;
        const char* wayland;
        const char* problemStart; // nothing when it may start
    };
    const Row rows[] = {
        {":0", "", nullptr},
        {":0", "wayland-0", nullptr}, // XWayland
        {"", "wayland-0", "this Wayland session has no X11"},
        {"", "", "no display (DISPLAY is not set)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.display) + " / " + row.wayland);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(row.display));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(row.wayland));
        const auto problem = realDesktopProblem(environment);
        ASSERT_EQ(problem.has_value(), row.problemStart != nullptr);
        if (problem) {
            EXPECT_TRUE(problem->startsWith(QString::fromLatin1(row.problemStart))) << problem->toStdString();
            EXPECT_FALSE(problem->contains(QLatin1Char('\n')));
        }
    }
}

TEST(SingleInstance, ASecondStartFindsTheNameTaken) {
    QString problem;
    const auto bus = test::PrivateSessionBus::start(problem);
    if (!bus) {
        GTEST_SKIP() << problem.toStdString();
    }
    QDBusConnection first =
        QDBusConnection::connectToBus(bus->address(), QStringLiteral("tazel-first-start"));
    QDBusConnection second =
        QDBusConnection::connectToBus(bus->address(), QStringLiteral("tazel-second-start"));
    EXPECT_EQ(SingleInstance::claim(first, problem), SingleInstance::Claim::owned);
    EXPECT_EQ(SingleInstance::claim(second, problem), SingleInstance::Claim::takenByAnother);
    EXPECT_EQ(problem, "Tazel is already running in this session");

    // Once the first program is gone, the name is free again.
    QDBusConnection::disconnectFromBus(QStringLiteral("tazel-first-start"));
    first = QDBusConnection(QString());
    // The bus frees the name once it has seen the first connection go.
    ASSERT_TRUE(
        test::pumpUntil([&] { return !second.interface()->isServiceRegistered(SingleInstance::busName); }));
    EXPECT_EQ(SingleInstance::claim(second, problem), SingleInstance::Claim::owned);
    QDBusConnection::disconnectFromBus(QStringLiteral("tazel-second-start"));

    QDBusConnection none{QString()};
    EXPECT_EQ(SingleInstance::claim(none, problem), SingleInstance::Claim::noBus);
}

} // namespace
} // namespace tazel
