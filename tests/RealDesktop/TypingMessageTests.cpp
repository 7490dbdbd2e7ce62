#include "tests/Common/AnthropicStream.h"
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/RealRoad.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace tazel::test {

namespace {

using namespace std::chrono_literals;

const QString focusChanged = QStringLiteral("Focus changed, nothing written.");

class TypingMessageTest : public RealRoadTest, public ::testing::WithParamInterface<Field> {};

// The user goes on typing in the field, at a typist's pace, as the fix's answer comes: whatever the
// write makes of it, its message never says that the focus moved.
TEST_P(TypingMessageTest, TypingInTheSameFieldIsNeverAFocusChange) {
    const Field& field = GetParam();
    for (int run = 1; run <= 10; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        // A text of each run's own: the program answers a text it has fixed before from its cache.
        const QString runTyped = QStringLiteral("Run %1 %2").arg(run).arg(typed);
        const QString runFixed = QStringLiteral("Run %1 %2").arg(run).arg(fixed);
        ASSERT_TRUE(prepare(field, runTyped));
        const auto answer = anthropic.makeGate();
        answerWith({Step::waitFor(answer), Step::send(anthropicAnswer(runFixed.toUtf8()))});
        const std::size_t asked = anthropic.requestsTo("/v1/messages").size();
        const std::size_t shown = hudMessages().size();

        doubleTap();
        ASSERT_TRUE(pumpUntil([&] { return anthropic.requestsTo("/v1/messages").size() > asked; }));
        answer->open();
        std::future<bool> typing = std::async(
            std::launch::async, [] { return typeWithXTest(QStringLiteral("andthen more"), 120ms); });
        ASSERT_TRUE(pumpUntil([&] { return typing.wait_for(0s) == std::future_status::ready; }));
        ASSERT_TRUE(typing.get());
        ASSERT_TRUE(fixEnded());
        ASSERT_TRUE(pumpUntil([&] { return hudMessages().size() > shown; }));
        EXPECT_NE(hudMessages().back().toStdString(), focusChanged.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, TypingMessageTest, ::testing::Values(allFields()[1], allFields()[3]),
                         fieldTestName);

} // namespace

} // namespace tazel::test
