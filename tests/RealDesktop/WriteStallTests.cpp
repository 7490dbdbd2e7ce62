#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Overlay/HUDController.h"
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/RealRoad.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

namespace tazel::test {

namespace {

using namespace std::chrono_literals;

// The longest the main thread may go without taking its events while another application is stalled:
// generous on a machine loaded with other test programs (half a second has been seen there), and
// still below the second that one Accessibility call may wait.
constexpr qint64 longestMainThreadPauseMs = 900;

// Measures how long the main thread goes at most between two of its timer's ticks.
class MainThreadWatch {
public:
    MainThreadWatch() {
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, sinceTick_.restart()); });
        sinceTick_.start();
        timer_.start(20);
    }
    qint64 longestPauseMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer sinceTick_;
    qint64 longest_ = 0;
};

// Whether a HUD message tells that the fix did not write (the messages of text access's errors),
// rather than its completion.
bool saysTheFixFailed(const QString& message) {
    for (const char* start :
         {"Couldn", "Accessibility error", "Text changed", "Focus changed", "Nothing to fix"}) {
        if (message.startsWith(QString::fromUtf8(start))) {
            return true;
        }
    }
    return false;
}

// Runs the main loop for `duration` of real time.
void runMainLoopFor(std::chrono::milliseconds duration) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// An application that stalls inside one change of its text for as long as the test says: in the
// middle of the program's write.
struct Stall {
    Field field;
    const char* change; // "insert" or "delete"
    std::chrono::milliseconds length;
};

std::ostream& operator<<(std::ostream& out, const Stall& stall) {
    return out << stall.field << ", " << stall.change << " " << stall.length.count() << " ms";
}

class WriteStallTest : public RealRoadTest, public ::testing::WithParamInterface<Stall> {};

// A write is whole whatever the application's speed: the field ends with exactly the text it had or
// exactly the fix, and the message says which. The program's main thread keeps taking its events
// meanwhile.
TEST_P(WriteStallTest, TheFieldEndsOriginalOrFixedAndTheMessageSaysWhich) {
    const Stall& stall = GetParam();
    TestApplication& app = stall.field.app(*desktop);
    const QString name = QString::fromLatin1(stall.field.name);
    ASSERT_TRUE(stall.field.prepare(*desktop, typed));
    ASSERT_TRUE(app.armStall(name, QString::fromLatin1(stall.change)));
    const HUDModel& hud = program->hud().model();
    const MainThreadWatch watch;

    doubleTap();
    ASSERT_TRUE(app.waitForStall());
    runMainLoopFor(stall.length);
    // Taken before the window goes on: what follows (the HUD's message) is the program's own work.
    const qint64 longestPauseWhileStalled = watch.longestPauseMs();
    ASSERT_TRUE(app.releaseStall());
    ASSERT_TRUE(fixEnded());
    ASSERT_TRUE(pumpUntil([&] { return hud.state.value().kind == HUDModel::State::Kind::message; }));

    const QString message = hud.state.value().text;
    const QString ended = app.value(name).value_or(QString());
    if (ended == fixed) {
        EXPECT_FALSE(saysTheFixFailed(message)) << message.toStdString();
        EXPECT_EQ(program->undoStore().count(), 1);
    } else {
        EXPECT_EQ(ended, typed) << "half a write: " << ended.toStdString();
        EXPECT_TRUE(saysTheFixFailed(message)) << message.toStdString();
        EXPECT_EQ(program->undoStore().count(), 0);
    }
    EXPECT_LT(longestPauseWhileStalled, longestMainThreadPauseMs) << "the main thread waited on the window";
}

std::vector<Stall> stalls() {
    std::vector<Stall> all;
    for (const Field& field : {allFields()[0], allFields()[1], allFields()[3]}) {
        for (const char* change : {"insert", "delete"}) {
            for (const auto length : {500ms, 1500ms, 5000ms}) {
                all.push_back({field, change, length});
            }
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Stalls, WriteStallTest, ::testing::ValuesIn(stalls()), [](const auto& info) {
    return testName(info.param.field) + "_" + info.param.change + "_" +
           std::to_string(info.param.length.count()) + "ms";
});

} // namespace

} // namespace tazel::test
