/*
 * Pins the canned answers of StubProvider, which needs no model. The first two tests call its
 * static text functions directly, and the third shows how fix() picks between them and some fixed
 * templates by the kind of request. The last one covers timing and cancellation on a virtual
 * clock, so the delay is stepped by hand and no real time has to pass.
 */
#include "TazelKit/Providers/StubProvider.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Providers/ProviderTesting.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using namespace std::chrono_literals;

struct TextCase {
    const char* input;
    const char* expected;
};

TEST(StubProvider, CorrectsTyposAndSentenceCapitals) {
    // A sentence starts at the beginning of the text, after a full stop, an exclamation or
    // question mark, and after a line feed, but not after a comma. Replacement and capital work
    // together: "alot" alone becomes "A lot", in mid-sentence "a lot".
    const std::vector<TextCase> cases{
        {"teh quick brwn fox jumsp. i dont know", "The quick brown fox jumps. I don't know"},
        {"Teh", "The"},
        {"alot", "A lot"},
        {"it is alot", "It is a lot"},
        {"so im here", "So I'm here"},
        {"ok\nnext line", "Ok\nNext line"},
        {"one, two", "One, two"},
        {"wait! what? yes", "Wait! What? Yes"},
        {"3pm meeting", "3Pm meeting"},
        {"'quoted' word", "'quoted' Word"},
        {"caf\u00E9 ol\u00E9", "Caf\u00E9 ol\u00E9"},
        {"", ""},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(StubProvider::corrected(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
    }
}

TEST(StubProvider, ShorterDropsFillerWords) {
    // A filler goes together with the comma attached to it. Text is cut at single spaces, so
    // dropping "Just" from "Just  two" leaves an empty piece and thus a leading space. If all the
    // words are fillers, the text comes back unchanged instead of empty.
    const std::vector<TextCase> cases{
        {"This is really very good", "This is good"}, {"It is, basically, done", "It is, done"},
        {"Just  two  spaces", " two  spaces"},        {"very really just", "very really just"},
        {"Nothing to drop", "Nothing to drop"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(StubProvider::shortened(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
    }
}

TEST(StubProvider, AnswersByTheKindOfRequest) {
    struct Case {
        const char* name;
        test::ContextSpec context;
        QString expected;
    };
    const QString text = QStringLiteral("this is really teh plan");
    // The shared text holds both a filler and a typo, which tells the paths apart: shorter drops
    // "really" but keeps "teh", clearer corrects before adding its prefix, and the question,
    // prompt and translate answers quote the text untouched. A question wins even when a rewrite
    // is set.
    const std::vector<Case> cases{
        {"fix", {}, QStringLiteral("This is really the plan")},
        {"question beats rewrite",
         {true, RewriteInstruction::shorter(), {}, {}},
         QStringLiteral("Stub answer to: ") + text},
        {"message",
         {false, RewriteInstruction::message(), {}, {}},
         QStringLiteral("This is really the plan")},
        {"technical",
         {false, RewriteInstruction::technical(), {}, {}},
         QStringLiteral("This is really the plan")},
        {"shorter", {false, RewriteInstruction::shorter(), {}, {}}, QStringLiteral("this is teh plan")},
        {"clearer",
         {false, RewriteInstruction::clearer(), {}, {}},
         QStringLiteral("Clearly put: This is really the plan")},
        {"prompt",
         {false, RewriteInstruction::enhancePrompt(), {}, {}},
         QStringLiteral("Task: ") + text + QStringLiteral("\nContext: none given.\nFormat: plain text.")},
        {"translate",
         {false, RewriteInstruction::translate(QStringLiteral("German")), {}, {}},
         QStringLiteral("[German] ") + text},
    };
    VirtualClock clock;
    StubProvider stub(clock, 0);
    EXPECT_EQ(stub.name(), QStringLiteral("Stub"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int firstBytes = 0;
        // The case is const, so the counting callbacks go into a copy.
        test::ContextSpec spec = c.context;
        spec.onFirstByte = [&firstBytes] { ++firstBytes; };
        bool delta = false;
        spec.onDelta = [&delta](const QString&) { delta = true; };
        const FixContext context = test::makeContext(spec);
        EXPECT_EQ(test::runOnMain([&]() -> Task<QString> { co_return co_await stub.fix(text, context); }),
                  c.expected);
        // The stub reports its first byte once per request and sends no deltas; the whole text
        // arrives as the return value.
        EXPECT_EQ(firstBytes, 1);
        EXPECT_FALSE(delta);
    }
}

TEST(StubProvider, AnswersAfterItsLatencyAndStopsWhenCancelled) {
    VirtualClock clock;
    // Zero and negative latency both mean no wait, so the call finishes although the clock is
    // never advanced.
    for (const double latency : {0.0, -1.0}) {
        StubProvider immediate(clock, latency);
        const TaskHandle<QString> call = spawn([&]() -> Task<QString> {
            co_return co_await immediate.fix(QStringLiteral("helo"), test::makeContext());
        });
        test::pumpMainLoop();
        ASSERT_TRUE(call.isFinished());
        EXPECT_EQ(call.result(), QStringLiteral("Hello"));
    }

    StubProvider stub(clock, 0.05);
    const TaskHandle<QString> delayed = spawn(
        [&]() -> Task<QString> { co_return co_await stub.fix(QStringLiteral("helo"), test::makeContext()); });
    // Lets the call begin its wait before the clock moves, so that the 49 ms count towards it. The
    // latency is in seconds: 0.05 is 50 ms, so one more millisecond completes it.
    test::pumpMainLoop();
    clock.advance(49ms);
    test::pumpMainLoop();
    EXPECT_FALSE(delayed.isFinished());
    clock.advance(1ms);
    EXPECT_EQ(test::runUntilFinished(delayed), QStringLiteral("Hello"));

    const TaskHandle<QString> cancelled = spawn(
        [&]() -> Task<QString> { co_return co_await stub.fix(QStringLiteral("helo"), test::makeContext()); });
    test::pumpMainLoop();
    // The clock stands still from here on, so the latency cannot run out and the call can end
    // through the cancellation alone.
    cancelled.cancel();
    EXPECT_THROW(test::runUntilFinished(cancelled), CancellationError);
}

} // namespace
} // namespace tazel
