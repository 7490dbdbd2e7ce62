/*
 * Drives the composed program with typed keys and double taps, then checks what the test windows,
 * the undo store, the loopback server and the clipboard hold. The tests first bring the field to a
 * known state and wait until it shows, because keys and focus changes arrive asynchronously. Only
 * then comes the gesture, and undo entries of a fix are counted once it has ended. Besides the
 * plain fix and its undo, the cases cover typing during a request, a window without accessibility
 * and a password entry.
 */
#include "App/Shell/StatusItemController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Overlay/HUDController.h"
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/RealRoad.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

class RealRoadFieldTest : public RealRoadTest, public ::testing::WithParamInterface<Field> {};

TEST_P(RealRoadFieldTest, DoubleTapFixesTheTypedTextAndShiftDoubleTapPutsItBack) {
    const Field& field = GetParam();
    TestApplication& app = field.app(*desktop);
    const QString name = QString::fromLatin1(field.name);
    // Starts empty, so that the text comes from real key presses and not from a value set by the
    // test.
    const AXElement element = field.prepare(*desktop, QString());
    ASSERT_TRUE(element);
    ASSERT_TRUE(typeWithXTest(typed));
    // A double tap before the last key has landed would fix only part of the text.
    ASSERT_TRUE(pumpUntil([&] { return app.value(name) == typed; }));

    doubleTap();

    EXPECT_TRUE(pumpUntil([&] { return app.value(name) == fixed; })) << app.value(name)->toStdString();
    // The text shows before the write has read it back and kept its undo entry.
    ASSERT_TRUE(fixEnded());
    EXPECT_EQ(program->undoStore().count(), 1);
    // The caret must stand behind the new text with nothing selected: `fixed` has 26 characters,
    // so the range is {26, 0}.
    EXPECT_EQ(element->copyAttributeValue(QStringLiteral("AXSelectedTextRange")).value.range(),
              (TextRange{fixed.size(), 0}));

    // The undo needs the entry counted above, which is why the fix had to end first.
    doubleTap(true);

    EXPECT_TRUE(pumpUntil([&] { return app.value(name) == typed; })) << app.value(name)->toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fields, RealRoadFieldTest,
                         ::testing::Values(allFields()[0], allFields()[1], allFields()[3]), fieldTestName);

TEST_F(RealRoadTest, TypingWhileTheAnswerIsAwaitedIsNeverLost) {
    // The server holds its reply until the gate opens, which leaves a sure interval for typing
    // while the fix waits.
    const auto answerGate = anthropic.makeGate();
    answerWith({Step::waitFor(answerGate), Step::send(anthropicAnswer(fixed.toUtf8()))});
    TestApplication& app = *desktop->gtk;
    const AXElement element = allFields()[0].prepare(*desktop, QString());
    ASSERT_TRUE(element);
    ASSERT_TRUE(typeWithXTest(typed));
    ASSERT_TRUE(pumpUntil([&] { return app.value(QStringLiteral("entry")) == typed; }));

    doubleTap();
    // Once the request has arrived the fix is under way, so the keys that follow fall inside it.
    ASSERT_TRUE(pumpUntil([&] { return !anthropic.requestsTo("/v1/messages").empty(); }));
    ASSERT_TRUE(typeWithXTest(QStringLiteral(" Ok")));
    // The extra text must be in the field before the gate opens, or the answer could be applied
    // before there is a change to notice.
    ASSERT_TRUE(
        pumpUntil([&] { return app.value(QStringLiteral("entry")) == typed + QStringLiteral(" Ok"); }));
    answerGate->open();
    ASSERT_TRUE(fixEnded());

    // The text changed under the fix: it stops and the field keeps all of the user's typing.
    EXPECT_EQ(app.value(QStringLiteral("entry")), typed + QStringLiteral(" Ok"));
    EXPECT_EQ(program->undoStore().count(), 0);
}

TEST_F(RealRoadTest, WithoutAccessibilityTheFixGoesThroughTheClipboardAndGivesItBack) {
    // The new process inherits the variable and its toolkit stays off the accessibility bus. It is
    // removed again before the assertion, so even a failed start leaves later windows unaffected.
    qputenv("NO_AT_BRIDGE", "1");
    const std::unique_ptr<TestApplication> app = desktop->startGtkWindow();
    qunsetenv("NO_AT_BRIDGE");
    ASSERT_TRUE(app);
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    // Two formats, so that giving back only the text would fail the test. The Qt window, a process
    // of its own, offers them.
    ASSERT_TRUE(desktop->qt->putOnClipboard(
        {{QStringLiteral("text/plain"), "the user's words"}, {QStringLiteral("image/png"), png}}));
    // The fix must find this content on the clipboard, so the test waits until the program's side
    // sees it too.
    ASSERT_TRUE(
        pumpUntil([&] { return desktop->pasteboard->string() == QStringLiteral("the user's words"); }));
    ASSERT_TRUE(app->set(QStringLiteral("entry"), typed));
    ASSERT_TRUE(app->focus(QStringLiteral("entry")));
    // This window has no tree to ask for its focused element, so being in front is what can be
    // waited for.
    ASSERT_TRUE(pumpUntil([&] { return desktop->workspace->frontmostProcess() == app->pid(); }));

    doubleTap();

    EXPECT_TRUE(pumpUntil([&] { return app->value(QStringLiteral("entry")) == fixed; }))
        << app->value(QStringLiteral("entry"))->toStdString();
    ASSERT_TRUE(fixEnded());
    EXPECT_EQ(desktop->qt->clipboardData(QStringLiteral("text/plain")), QByteArray("the user's words"));
    EXPECT_EQ(desktop->qt->clipboardData(QStringLiteral("image/png")), png);
}

TEST_F(RealRoadTest, APasswordEntryIsNeitherReadNorWrittenNorCopied) {
    TestApplication& app = *desktop->gtk;
    ASSERT_TRUE(app.set(QStringLiteral("password"), typed));
    ASSERT_TRUE(app.focus(QStringLiteral("password")));
    ASSERT_TRUE(pumpUntil([&] { return desktop->workspace->frontmostProcess() == app.pid(); }));
    // Taken after the set-up and before the gesture: an equal count later rules out even a copy
    // that was put back.
    const qint64 clipboard = desktop->pasteboard->changeCount();

    doubleTap();

    const HUDModel& hud = program->hud().model();
    ASSERT_TRUE(pumpUntil([&] { return hud.state.value().kind == HUDModel::State::Kind::message; }));
    EXPECT_EQ(hud.state.value().text, QStringLiteral("Password fields are off limits"));
    // The misspelling "brwon" stands in for the whole entry text: a request that carried the text
    // would contain it.
    for (const auto& request : anthropic.requests()) { // the connection's warm-up only
        EXPECT_FALSE(request.body.contains("brwon")) << request.path.toStdString();
    }
    EXPECT_EQ(desktop->pasteboard->changeCount(), clipboard);
    EXPECT_EQ(app.value(QStringLiteral("password")), typed);
    EXPECT_EQ(program->undoStore().count(), 0);
}

} // namespace

} // namespace tazel::test
