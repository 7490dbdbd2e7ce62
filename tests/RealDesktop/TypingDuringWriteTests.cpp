#include "TazelKit/Overlay/HUDController.h"
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/RealRoad.h"
#include "tests/RealDesktop/Session/TypedRun.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace tazel::test {

namespace {

using namespace std::chrono_literals;

const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz");

class TypingDuringWriteTest : public RealRoadTest, public ::testing::WithParamInterface<Field> {};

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
        ASSERT_TRUE(field.prepare(*desktop, runTyped));
        const auto answer = anthropic.makeGate();
        answerWith({Step::waitFor(answer), Step::send(anthropicAnswer(runFixed.toUtf8()))});
        const std::size_t asked = anthropic.requestsTo("/v1/messages").size();

        doubleTap();
        ASSERT_TRUE(pumpUntil([&] { return anthropic.requestsTo("/v1/messages").size() > asked; }))
            << program->hud().model().state.value().text.toStdString();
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

} // namespace

} // namespace tazel::test
