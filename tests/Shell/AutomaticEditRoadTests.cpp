#include "App/InstructionPanel/ZubAutomaticCoordinator.h"
#include "App/Shell/AppDelegate.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Zub/ZubReply.h"
#include "tests/Common/LogCapture.h"
#include "tests/Shell/RoadTest.h"
#include "tests/Zub/ZubAnswerSamples.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tazel {
namespace {

using Reply = test::FakeHttpTransport::Reply;
using test::RoadTest;

// The decision service's reply: a complete casual chat message that needs a typo-sized edit.
QByteArray typoDecision() {
    ZubReply::Answers reply;
    reply.version = 1;
    reply.answers = test::confidentAnswers();
    reply.answers.insert_or_assign(QStringLiteral("context"),
                                   test::contextAnswer(QStringLiteral("casual_chat"), 0.9));
    reply.answers.insert_or_assign(QStringLiteral("edit_size"),
                                   test::sizeAnswer(QStringLiteral("typo"), 0.9));
    return reply.encode();
}

// A typing pause in the editor: the composed program asks the decision service in the
// background, writes the typo edit itself with an undo entry of its own kind, and watches it.
TEST_F(RoadTest, ATypingPauseWritesAnAutomaticTypoEdit) {
    test::LogCapture log;
    std::atomic<int> decisions = 0;
    world.http->setHandler([&](const HttpRequest& request) {
        if (request.url.path() == QStringLiteral("/v1/installations")) {
            return Reply::ok("{}");
        }
        if (request.url.path() == QStringLiteral("/v2/decision")) {
            ++decisions;
            return Reply::ok(typoDecision());
        }
        return Reply::status(404);
    });
    field->setText(QStringLiteral("see you at teh station"));
    field->setSelection({field->text().size(), 0});
    AppDelegate& program = world.launch();
    ASSERT_TRUE(program.automaticEdits().watcher().isRunning());
    // The settings announce a change when the launch's look-up of the key answers, which would
    // cancel a decision under way.
    test::runUntilFinished(program.settings().apiKeyLookup());

    world.desktop.userTypes(QStringLiteral(" soon"));
    world.desktop.deliverNotifications();
    ASSERT_TRUE(settle([&] { return field->text() == QStringLiteral("see you at the station soon"); }));
    EXPECT_EQ(decisions.load(), 1);
    const std::optional<UndoEntry> entry = program.undoStore().latest();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->origin(), UndoEntry::Origin::automatic);
    EXPECT_TRUE(program.automaticEdits().undoWatcher().isWatching());
    EXPECT_TRUE(log.anyMessageContains(u"Zub applied level=typo"));
    EXPECT_FALSE(program.activity().isBusy);
}

} // namespace
} // namespace tazel

namespace tazel {
namespace {

// The user's own request goes first: a double tap while an automatic decision waits for the
// service cancels that decision (its exchange is called off at the service) and the quick fix
// runs on the field.
TEST_F(RoadTest, AQuickFixPreEmptsAWaitingAutomaticDecision) {
    test::LogCapture log;
    std::atomic<int> decisions = 0;
    std::atomic<int> cancels = 0;
    world.http->setHandler([&](const HttpRequest& request) {
        const QString path = request.url.path();
        if (path == QStringLiteral("/v1/installations")) {
            return Reply::ok("{}");
        }
        if (path == QStringLiteral("/v1/cancel")) {
            ++cancels;
            return Reply::ok("{}");
        }
        if (path == QStringLiteral("/v2/decision") && ++decisions == 1) {
            Reply hanging = Reply::ok({});
            hanging.hangsBeforeHead = true;
            return hanging;
        }
        return path == QStringLiteral("/v2/decision") ? Reply::ok(typoDecision()) : Reply::status(404);
    });
    AppDelegate& program = world.launch();
    test::runUntilFinished(program.settings().apiKeyLookup());

    world.desktop.userTypes(QStringLiteral(" "));
    world.desktop.deliverNotifications();
    ASSERT_TRUE(settle([&] { return decisions.load() == 1 && program.automaticEdits().hasTask(); }));
    doubleTap();
    ASSERT_TRUE(settle([&] { return field->text() == test::corrected + QStringLiteral(" "); }))
        << field->text().toStdString();
    EXPECT_TRUE(log.anyMessageContains(u"Zub automatic cancelled org.gnome.TextEditor: manual fix"));
    EXPECT_TRUE(settle([&] { return cancels.load() >= 1; }));
    EXPECT_EQ(program.undoStore().latest()->origin(), UndoEntry::Origin::instruction);
}

} // namespace
} // namespace tazel
