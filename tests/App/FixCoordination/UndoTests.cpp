/*
 * Runs undo against a simulated desktop after a fix has been written into a text field. Most tests
 * script the provider's reply, trigger a fix, change something about the field or its application,
 * then undo and compare the field, the last message and the entries left in the undo store. Two
 * tests push an entry by hand, with the field already holding the text that entry says was
 * written. A reversal that succeeds takes its entry out of the store, while one that fails leaves
 * it there.
 */
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/App/FixCoordination/FixDesk.h"
#include "tests/Common/LogCapture.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Trigger = FixCoordinator::Trigger;
using Step = test::FakeFixProvider::Step;
using Case = TextAccessError::Case;

const QString restored = QStringLiteral("Restored");
const QString nothingHere = QStringLiteral("Nothing to undo here");

// With no message shown this gives an empty string, so a test reports a mismatch instead of
// dereferencing nothing.
QString lastText(const test::FixDesk& desk) {
    const auto message = desk.lastMessage();
    return message ? message->text : QString();
}

TEST(Undo, RestoresTheFixThenFindsNothingMore) {
    test::FixDesk desk(QStringLiteral("Hello wrold"));
    desk.provider->script(Step::reply(QStringLiteral("Hello world")));
    desk.trigger(Trigger::fixNow);
    desk.undo();
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello wrold"));
    ASSERT_TRUE(desk.lastMessage());
    EXPECT_EQ(desk.lastMessage()->text, restored);
    EXPECT_EQ(desk.lastMessage()->symbol, QStringLiteral("arrow.uturn.backward.circle.fill"));
    // The display time depends on the outcome: 1.0 for a restored text, 1.6 below when nothing was
    // found.
    EXPECT_NEAR(desk.messageSeconds(), 1.0, 1e-6);
    desk.undo();
    EXPECT_EQ(lastText(desk), nothingHere);
    EXPECT_EQ(desk.lastMessage()->symbol, QStringLiteral("arrow.uturn.backward"));
    EXPECT_NEAR(desk.messageSeconds(), 1.6, 1e-6);
    // Three pairs: the fix, the undo that restored the text and the undo that found nothing. Even
    // the last one raises the busy flag and must lower it again.
    EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST(Undo, RunsWhilePausedButNotWithoutTrust) {
    test::FixDesk desk(QStringLiteral("Hello wrold"));
    desk.provider->script(Step::reply(QStringLiteral("Hello world")));
    desk.trigger(Trigger::fixNow);
    desk.desktop.accessibility().setTrusted(false);
    // Without trust the undo asks for onboarding and leaves the entry stored; the second undo
    // below depends on that entry.
    desk.undo();
    EXPECT_EQ(desk.onboardingRequests, 1);
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
    desk.desktop.accessibility().setTrusted(true);
    desk.settings.isPaused.set(true);
    desk.undo();
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello wrold"));
}

TEST(Undo, TypingBehindTheFixMovesTheCaretByTheChangeInLength) {
    test::FixDesk desk(QStringLiteral("i has a cat"));
    desk.provider->script(Step::reply(QStringLiteral("I have a cat.")));
    desk.trigger(Trigger::fixNow, ActionChoice::clearer());
    ASSERT_EQ(desk.field->text(), QStringLiteral("I have a cat."));
    // The fixed text is 13 characters long, so 13 is its end and the typing moves the caret to 18.
    // Undo swaps those 13 characters for the original 11, and the caret goes back by 2 to 16,
    // still behind "Meow".
    desk.field->setSelection({13, 0});
    desk.field->typeText(QStringLiteral(" Meow"));
    desk.undo();
    EXPECT_EQ(desk.field->text(), QStringLiteral("i has a cat Meow"));
    EXPECT_EQ(desk.field->selection(), (TextRange{16, 0}));
    EXPECT_EQ(lastText(desk), restored);
}

TEST(Undo, AnEditOfTheFixedTextFailsAndKeepsTheEntry) {
    test::FixDesk desk(QStringLiteral("i has a cat"));
    desk.provider->script(Step::reply(QStringLiteral("I have a cat.")));
    desk.trigger(Trigger::fixNow, ActionChoice::clearer());
    // Range {2, 4} is "have", so the edit falls inside the text the fix wrote. Undo no longer
    // finds that text and must not overwrite the later change.
    desk.field->replace({2, 4}, QStringLiteral("own"), true);
    test::LogCapture log;
    desk.undo();
    EXPECT_EQ(desk.field->text(), QStringLiteral("I own a cat."));
    const QString message = TextAccessError(Case::textChanged).errorDescription();
    EXPECT_EQ(lastText(desk), message);
    EXPECT_EQ(desk.lastMessage()->symbol, QStringLiteral("exclamationmark.triangle"));
    EXPECT_TRUE(log.anyMessageContains(QStringLiteral("Undo failed: ") + message));
    EXPECT_EQ(desk.undoStore.count(), 1);
}

TEST(Undo, ThroughTheClipboard) {
    struct Row {
        const char* name;
        bool selection;  // the fix was pasted over a selection
        bool typedSince; // the user typed after the fix
        QString after;   // the field after the undo
        QString message;
        qsizetype entries; // left in the store
    };
    // What a pasted fix replaced decides its undo: a whole field can be compared and written back,
    // while a pasted-over selection is left to the application's own Ctrl+Z.
    const Row rows[] = {
        {"whole field", false, false, QStringLiteral("Hello wrold"), restored, 0},
        {"whole field, typed since", false, true, QStringLiteral("Hello world!"),
         TextAccessError(Case::textChanged).errorDescription(), 1},
        {"selection", true, false, QStringLiteral("Hello world"),
         QStringLiteral("Use Ctrl+Z in this app to undo"), 1},
    };
    for (const auto& row : rows) {
        test::FixDesk desk(QStringLiteral("Hello wrold"));
        // Set before the trigger, so that the fix itself already goes in through the clipboard.
        desk.policies.set(AppPolicy::pasteboard, test::FixDesk::appID);
        if (row.selection) {
            // {6, 5} covers "wrold", which is why the reply for this row is the single word
            // "world".
            desk.field->setSelection({6, 5});
        }
        desk.provider->script(
            Step::reply(row.selection ? QStringLiteral("world") : QStringLiteral("Hello world")));
        desk.trigger(Trigger::fixNow);
        ASSERT_EQ(desk.field->text(), QStringLiteral("Hello world")) << row.name;
        if (row.typedSince) {
            desk.field->setSelection({11, 0});
            desk.field->typeText(QStringLiteral("!"));
        }
        desk.undo();
        EXPECT_EQ(desk.field->text(), row.after) << row.name;
        EXPECT_EQ(lastText(desk), row.message) << row.name;
        EXPECT_EQ(desk.undoStore.count(), row.entries) << row.name;
    }
}

TEST(Undo, AnotherFieldOfTheSameApplicationFindsNothing) {
    test::FixDesk desk(QStringLiteral("Hello wrold"));
    desk.provider->script(Step::reply(QStringLiteral("Hello world")));
    desk.trigger(Trigger::fixNow);
    const auto first = desk.field;
    // The new field takes the focus. It can be read and has no entry of its own, so undo stops
    // there and leaves the first field's entry for when that field is focused again.
    const auto second = desk.app->addFocusedTextField(QStringLiteral("Something else"));
    desk.undo();
    EXPECT_EQ(lastText(desk), nothingHere);
    EXPECT_EQ(first->text(), QStringLiteral("Hello world"));
    EXPECT_EQ(second->text(), QStringLiteral("Something else"));
    desk.app->focus(first);
    desk.undo();
    EXPECT_EQ(first->text(), QStringLiteral("Hello wrold"));
}

TEST(Undo, ACodeRewriteIsReversedHunkByHunk) {
    test::FixDesk desk(QStringLiteral("make the value larger and the name shorter"));
    desk.provider->script(Step::reply(QStringLiteral("make the variable larger and the label shorter")));
    desk.trigger(Trigger::fixNow, ActionChoice::code());
    ASSERT_EQ(desk.field->text(), QStringLiteral("make the variable larger and the label shorter"));
    // The two replaced words lie apart with unchanged words between them, so the entry has to be a
    // diff for undo to reverse them separately.
    ASSERT_TRUE(desk.undoStore.latest()->usesDiff());
    desk.undo();
    EXPECT_EQ(desk.field->text(), QStringLiteral("make the value larger and the name shorter"));
    EXPECT_EQ(lastText(desk), restored);
}

// An entry written by another writer whose reversal would have to put a link back: the hunk
// that would do it is one the diff leaves out, so nothing is written and the entry stays.
TEST(Undo, AReversalThatCannotBeCompleteWritesNothing) {
    test::FixDesk desk(QStringLiteral("Read it here soon."));
    TextCapture capture{QStringLiteral("Read it here https://example.com soon."),
                        false,
                        std::nullopt,
                        desk.field->handle(),
                        desk.app,
                        TextPath::ax};
    // The first text is the one to go back to, the second the one the field now holds.
    desk.undoStore.push(UndoEntry(capture.text, QStringLiteral("Read it here soon."), capture,
                                  desk.clock.wallNow(), true, UndoEntry::Origin::automatic));
    desk.undo();
    EXPECT_EQ(desk.field->text(), QStringLiteral("Read it here soon."));
    EXPECT_EQ(lastText(desk), TextAccessError(Case::writeVerificationFailed).errorDescription());
    EXPECT_EQ(desk.undoStore.count(), 1);
}

TEST(Undo, AnAutomaticEditIsUndoneAndItsRemovalAnnounced) {
    test::FixDesk desk(QStringLiteral("See you tomorrow."));
    TextCapture capture{QStringLiteral("See you tomorow."),
                        false,
                        std::nullopt,
                        desk.field->handle(),
                        desk.app,
                        TextPath::ax};
    desk.undoStore.push(UndoEntry(capture.text, QStringLiteral("See you tomorrow."), capture,
                                  desk.clock.wallNow(), false, UndoEntry::Origin::automatic));
    std::vector<UndoEntry::Origin> removed;
    // Hooked in after the push, so the list holds just what the undo removes.
    desk.undoStore.onRemoved = [&](const UndoEntry& entry) { removed.push_back(entry.origin()); };
    desk.undo();
    EXPECT_EQ(desk.field->text(), QStringLiteral("See you tomorow."));
    EXPECT_EQ(removed, std::vector<UndoEntry::Origin>{UndoEntry::Origin::automatic});
    EXPECT_EQ(lastText(desk), restored);
}

TEST(Undo, AnUnreadableFieldFallsBackToTheApplicationsNewestEntry) {
    test::FixDesk desk(QStringLiteral("Hello wrold"));
    desk.provider->script(Step::reply(QStringLiteral("Hello world")));
    desk.trigger(Trigger::fixNow);
    // With no field in focus there is nothing to match an entry against, so undo takes the
    // application's newest one. It cannot confirm the text, so it points to Ctrl+Z and the entry
    // stays.
    desk.app->focus(nullptr);
    desk.undo();
    EXPECT_EQ(lastText(desk), QStringLiteral("Text changed since the fix. Use Ctrl+Z instead."));
    EXPECT_NEAR(desk.messageSeconds(), 2.2, 1e-6);
    EXPECT_EQ(desk.undoStore.count(), 1);
}

} // namespace
} // namespace tazel
