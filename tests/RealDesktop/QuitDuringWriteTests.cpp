#include "App/Shell/QuitSignals.h"
#include "App/Shell/StatusItemController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Support/Async/TaskShutdown.h"
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/ProgramRoad.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

namespace tazel::test {

namespace {

// Five corrections, one a line, so that each is a change of its own in the field.
const QString misspelt = QStringLiteral("She will recieve the letter.\nI saw teh house.\nWe meet "
                                        "tommorow.\nIt works becuase of you.\nKeep them seperate.");
const QString corrected = QStringLiteral("She will receive the letter.\nI saw the house.\nWe meet "
                                         "tomorrow.\nIt works because of you.\nKeep them separate.");

// The correction of the fix's write (the first, third or fifth change it makes in the field)
// inside which the field's application stalls when the program is asked to quit.
enum class Moment { firstCorrection = 1, thirdCorrection = 3, fifthCorrection = 5 };

// A signal that asks the program to end (SIGTERM, SIGINT), or none for the menu's Quit.
struct QuitDuringWrite {
    Field field;
    Moment moment;
    int signal;
};

std::string quitName(const QuitDuringWrite& quit) {
    return testName(quit.field) + "_Correction" + std::to_string(static_cast<int>(quit.moment)) + "_" +
           (quit.signal != 0 ? QuitSignals::name(quit.signal).toStdString() : std::string("MenuQuit"));
}

std::ostream& operator<<(std::ostream& out, const QuitDuringWrite& quit) {
    return out << quitName(quit);
}

// The program with the local tools as its connection: the double tap fixes the spelling, each word
// written as a change of its own.
class QuitDuringWriteTest : public ProgramRoadTest, public ::testing::WithParamInterface<QuitDuringWrite> {
protected:
    void SetUp() override {
        ProgramRoadTest::SetUp();
        if (desktop != nullptr) {
            Switches switches;
            switches.localTools = true;
            compose(switches);
        }
    }

    // Asks the program to quit as a user would (a signal to the process, or its menu's Quit), and
    // waits until the quit went through.
    bool askToQuit(int signal) {
        if (signal != 0) {
            if (std::raise(signal) != 0) {
                return false;
            }
        } else {
            for (QAction* action : program->statusItem().menu().actions()) {
                if (action->text() == QStringLiteral("Quit Tazel")) {
                    action->trigger();
                }
            }
        }
        return pumpUntil([&] { return terminations == 1; });
    }
};

// A quit while a fix writes lets the write end whole, read back and recorded, before the program
// goes: the field ends wholly fixed, never with some of the corrections.
TEST_P(QuitDuringWriteTest, LetsTheWriteEndWholeBeforeTheProgramGoes) {
    const QuitDuringWrite& quit = GetParam();
    TestApplication& app = quit.field.app(*desktop);
    const QString name = QString::fromLatin1(quit.field.name);
    ASSERT_TRUE(quit.field.prepare(*desktop, misspelt));
    ASSERT_TRUE(app.armStall(name, QStringLiteral("delete"), static_cast<int>(quit.moment)));
    // As the program's entry does.
    const QuitSignals quitSignals([this](int) { program->quit(); });

    doubleTap();
    ASSERT_TRUE(app.waitForStall());
    ASSERT_TRUE(askToQuit(quit.signal));
    // The window goes on once the program's end has begun.
    QTimer::singleShot(0, [&app] { app.releaseStall(); });
    // What the program's entry does once its loop has ended, short of closing the main loop.
    finishTasksRunningToEnd(AppDelegate::drainLimit);
    drainTasks();

    const QString ended = app.value(name).value_or(QString());
    EXPECT_EQ(ended.toStdString(), corrected.toStdString()) << "half a write";
    EXPECT_EQ(program->undoStore().count(), 1);
}

std::vector<QuitDuringWrite> quits() {
    std::vector<QuitDuringWrite> all;
    for (const Field& field : {allFields()[1], allFields()[3], qtPlainTextEdit()}) {
        all.push_back({field, Moment::firstCorrection, SIGTERM});
        all.push_back({field, Moment::thirdCorrection, SIGINT});
        all.push_back({field, Moment::thirdCorrection, 0});
        all.push_back({field, Moment::fifthCorrection, SIGTERM});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Quits, QuitDuringWriteTest, ::testing::ValuesIn(quits()),
                         [](const auto& info) { return quitName(info.param); });

} // namespace

} // namespace tazel::test
