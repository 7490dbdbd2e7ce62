#include "App/AlwaysOn/AlwaysOnCoordinator.h"
#include "App/Shell/ServicesBusEndpoint.h"
#include "tests/RealDesktop/ProgramRoad.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

using namespace std::chrono_literals;

const QString typed = QStringLiteral("Teh quick brwon fox jumsp.");
const QString fixed = QStringLiteral("The quick brown fox jumps.");

// The whole program on the real desktop, with always-on checking (its focus watcher follows the
// frontmost application) and its Services entry on the session bus, called from a connection of
// its own as another application would.
class StoppedFrontApplicationTest : public ProgramRoadTest {
protected:
    void SetUp() override {
        ProgramRoadTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        caller = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                               QStringLiteral("tazel-stopped-caller"));
        ASSERT_TRUE(caller.isConnected());
        Switches switches;
        switches.alwaysOn = AlwaysOnMode::suggest;
        compose(switches);
        anthropicAnswers(fixed);
    }

    void TearDown() override {
        if (window) {
            window->resume();
        }
        ProgramRoadTest::TearDown();
        QDBusConnection::disconnectFromBus(QStringLiteral("tazel-stopped-caller"));
    }

    // Calls the Services entry as another application would, and answers how long the answer took
    // (-1 when it was no fixed text).
    qint64 fixText() {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QDBusConnection::sessionBus().baseService(), ServicesBusEndpoint::objectPath,
            ServicesBusEndpoint::interfaceName, QStringLiteral("FixText"));
        message << typed;
        QElapsedTimer elapsed;
        elapsed.start();
        const QDBusPendingCall pending = caller.asyncCall(message);
        if (!pumpUntil([&] { return pending.isFinished(); }, 10s)) {
            return -1;
        }
        const qint64 took = elapsed.elapsed();
        const QDBusMessage reply = pending.reply();
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toString() == fixed
                   ? took
                   : -1;
    }

    QDBusConnection caller{QString()};
    std::unique_ptr<TestApplication> window;
};

// A stopped application in front holds up nothing but the program's own view of it: every Services
// call is answered at once for as long as it stays stopped.
TEST_F(StoppedFrontApplicationTest, TheServicesEntryAnswersAtOnceWhileTheFrontApplicationIsStopped) {
    window = desktop->startGtkWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(desktop->waitUntilPublished(window->pid()));
    ASSERT_TRUE(window->set(QStringLiteral("entry"), QStringLiteral("Some words of the user.")));
    ASSERT_TRUE(window->focus(QStringLiteral("entry")));
    const AXElement entry = desktop->focusedElement(window->pid());
    ASSERT_TRUE(entry);
    ASSERT_TRUE(pumpUntil([&] { return desktop->workspace->frontmostProcess() == window->pid(); }));
    EXPECT_GE(fixText(), 0); // the first call sets the HUD and the connection up
    ASSERT_TRUE(watches(program->alwaysOn().watcher(), entry));

    window->stop();
    QElapsedTimer stopped;
    stopped.start();
    qint64 longest = 0;
    int calls = 0;
    while (stopped.elapsed() < 10'000) {
        const qint64 took = fixText();
        ASSERT_GE(took, 0) << "call " << calls << " was not answered with the fixed text";
        longest = std::max(longest, took);
        ++calls;
        pumpUntil([] { return false; }, 100ms);
    }
    // A wait on the stopped application lasts the accessibility time-out (3 s here); an answer
    // takes well under 0.1 s, but a loaded machine stretches one now and then.
    EXPECT_LT(longest, 750) << "over " << calls << " calls";
}

} // namespace

} // namespace tazel::test
