#include "TazelKit/Overlay/HUDController.h"
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/RealRoad.h"
#include "tests/RealDesktop/Session/TypedRun.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace tazel::test {

namespace {

using namespace std::chrono_literals;

const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz");

// The program's fix of a field, its answer held back until the test lets it go.
class WriteCrossingTest : public RealRoadTest {
protected:
    // Puts `text` into the field, double taps and waits until the program has asked for its fix:
    // the answer, `fix`, goes once the returned gate opens. Nothing when the field or the program
    // did not get that far.
    std::shared_ptr<LoopbackHttpServer::Gate> askHeldBack(const Field& field, const QString& text,
                                                          const QString& fix) {
        if (!field.prepare(*desktop, text)) {
            ADD_FAILURE() << "the field did not take the text";
            return nullptr;
        }
        auto answer = anthropic.makeGate();
        answerWith({Step::waitFor(answer), Step::send(anthropicAnswer(fix.toUtf8()))});
        const std::size_t asked = anthropic.requestsTo("/v1/messages").size();
        doubleTap();
        if (!pumpUntil([&] { return anthropic.requestsTo("/v1/messages").size() > asked; })) {
            ADD_FAILURE() << "no request: " << program->hud().model().state.value().text.toStdString();
            return nullptr;
        }
        return answer;
    }
};

class TypingDuringWriteTest : public WriteCrossingTest, public ::testing::WithParamInterface<Field> {};

// The user types a to z right after the gesture, while the fix is written: every run ends with
// the 26 letters in order, in one piece, and the user's words each as typed or as fixed.
TEST_P(TypingDuringWriteTest, TheUsersLettersAndWordsStayWhole) {
    const Field& field = GetParam();
    TestApplication& app = field.app(*desktop);
    const QString name = QString::fromLatin1(field.name);
    for (int run = 1; run <= 20; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        // A text of each run's own: the program answers a text it has fixed before from its cache.
        const QString runTyped = QStringLiteral("Run %1 %2").arg(run).arg(typed);
        const QString runFixed = QStringLiteral("Run %1 %2").arg(run).arg(fixed);
        const auto answer = askHeldBack(field, runTyped, runFixed);
        ASSERT_TRUE(answer);
        // The answer comes as the user starts typing: the write and the letters cross.
        answer->open();
        std::future<bool> typing =
            std::async(std::launch::async, [] { return typeWithXTest(alphabet, 4ms); });
        ASSERT_TRUE(pumpUntil([&] { return typing.wait_for(0s) == std::future_status::ready; }));
        ASSERT_TRUE(typing.get());
        ASSERT_TRUE(fixEnded());

        QString ended;
        ASSERT_TRUE(pumpUntil([&] {
            ended = app.value(name).value_or(QString());
            return ended.contains(QLatin1Char('z'));
        }));
        EXPECT_TRUE(keepsTypedRunWhole(ended, alphabet, runTyped, runFixed)) << ended.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, TypingDuringWriteTest,
                         ::testing::Values(allFields()[1], allFields()[0], allFields()[2]), fieldTestName);

// A typist's pace in one field: the time between two keys.
struct Pace {
    Field field;
    std::chrono::milliseconds between;
};

std::ostream& operator<<(std::ostream& out, const Pace& pace) {
    return out << pace.field << " at " << pace.between.count() << " ms";
}

std::string paceTestName(const ::testing::TestParamInfo<Pace>& info) {
    return testName(info.param.field) + "At" + std::to_string(info.param.between.count()) + "ms";
}

class TypistDuringWriteTest : public WriteCrossingTest, public ::testing::WithParamInterface<Pace> {};

// The user goes on typing at a typist's pace right after the double tap, and the answer comes as
// the first key lands: every key lands where the user's caret was, however the keys and the
// write's steps cross (the first key comes a little later into the write each run), so that every
// run ends with the typed words in order at the end, and the user's other words each as typed or
// as fixed. The runs are few: the crossings that scrambled the letters in editors slower to answer
// than the test windows are shown on the simulated desktop (WriteStopTests), these keep the pace.
TEST_P(TypistDuringWriteTest, EveryKeyLandsAtTheUsersCaret) {
    const Pace& pace = GetParam();
    const Field& field = pace.field;
    TestApplication& app = field.app(*desktop);
    const QString name = QString::fromLatin1(field.name);
    const QString typing = QStringLiteral(" andthen more");
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const QString runTyped = QStringLiteral("Run %1 She will recieve the letter tommorow.").arg(run);
        const QString runFixed = QStringLiteral("Run %1 She will receive the letter tomorrow.").arg(run);
        const auto answer = askHeldBack(field, runTyped, runFixed);
        ASSERT_TRUE(answer);
        const auto lead = std::chrono::milliseconds(4 * (run - 1));
        answer->open();
        std::future<bool> keys = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(lead);
            return typeWithXTest(typing, pace.between);
        });
        ASSERT_TRUE(pumpUntil([&] { return keys.wait_for(0s) == std::future_status::ready; }));
        ASSERT_TRUE(keys.get());
        ASSERT_TRUE(fixEnded());

        QString ended;
        ASSERT_TRUE(pumpUntil([&] {
            ended = app.value(name).value_or(QString());
            return ended.size() >= std::min(runTyped.size(), runFixed.size()) + typing.size();
        }));
        // The caret was at the end of the field: that is where the typing stands.
        EXPECT_TRUE(ended.endsWith(typing) && keepsTypedRunWhole(ended, typing, runTyped, runFixed))
            << ended.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, TypistDuringWriteTest,
                         ::testing::Values(Pace{qtPlainTextEdit(), 120ms}, Pace{allFields()[3], 120ms},
                                           Pace{allFields()[2], 120ms}, Pace{allFields()[1], 120ms},
                                           Pace{qtPlainTextEdit(), 25ms}, Pace{allFields()[3], 25ms},
                                           Pace{allFields()[2], 25ms}, Pace{allFields()[1], 25ms}),
                         paceTestName);

} // namespace

} // namespace tazel::test
