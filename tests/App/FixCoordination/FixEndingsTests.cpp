#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/App/FixCoordination/FixDesk.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Trigger = FixCoordinator::Trigger;
using Step = test::FakeFixProvider::Step;
using Case = TextAccessError::Case;
using namespace std::chrono_literals;

const QString usersClipboard = QStringLiteral("the user's clipboard");

bool pastePosted(test::FixDesk& desk) {
    for (const auto& key : desk.desktop.keyboard().posted()) {
        if (key.keyCode == SimulatedKey::v) {
            return true;
        }
    }
    return false;
}

// A fix cancelled while it writes (here the user changes the application's writing mode) lets the
// write end: what reaches the field keeps its undo entry, and the fix ends without a word, also
// when the cancellation came while the write was being verified. The editor takes a moment to
// show what it was given, as slow ones do.
TEST(FixCancellation, AWriteUnderWayEndsWithItsUndoEntryAndWithoutAMessage) {
    struct Row {
        const char* name;
        QString text;
        Trigger trigger;
        bool clipboard;
        QString reply;
        QString written;
    };
    const Row rows[] = {
        {"clipboard paste", QStringLiteral("Hello wrold"), Trigger::fixNow, true,
         QStringLiteral("Hello world"), QStringLiteral("Hello world")},
        {"accessibility diff", QStringLiteral("Hello wrold, how are yuo?"), Trigger::fixNow, false,
         QStringLiteral("Hello world, how are you?"), QStringLiteral("Hello world, how are you?")},
        {"answer of an @ask command", QStringLiteral("Plan: @ask what is the capital of France"),
         Trigger::defaultAction, false, QStringLiteral("Paris"), QStringLiteral("Plan: Paris")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::FixDesk desk(row.text);
        desk.desktop.pasteboard().setStringByOtherApp(usersClipboard);
        if (row.clipboard) {
            desk.policies.set(AppPolicy::pasteboard, test::FixDesk::appID);
            desk.app->quirks.keyDelay = 0.1;
        } else {
            desk.app->quirks.valueUpdateDelay = 0.1;
        }
        desk.provider->script(Step::reply(row.reply));
        desk.coordinator.runFix(row.trigger, std::nullopt);
        ASSERT_TRUE(desk.drive(
            [&] { return row.clipboard ? pastePosted(desk) : desk.writeEngine.activeWrite() != nullptr; }));
        desk.settings.writingModes.set(WritingMode::code, test::FixDesk::appID);
        desk.settle();
        desk.drive([] { return false; }, 1s);

        EXPECT_EQ(desk.field->text(), row.written);
        EXPECT_EQ(desk.undoStore.count(), 1);
        EXPECT_EQ(desk.lastMessage(), std::nullopt);
        EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false}));
        EXPECT_EQ(desk.desktop.pasteboard().string(), usersClipboard);
        desk.undo();
        EXPECT_EQ(desk.field->text(), row.text);
    }
}

// A clipboard capture of a whole field selects everything to copy it. Every ending without a paste
// collapses that selection to the end, so that the next key the user types replaces nothing; a
// selection the user made stays as it was.
TEST(ClipboardSelection, EveryEndingWithoutAWriteLeavesNoFieldSelected) {
    const QString text = QStringLiteral("Hello there");
    const QString fixed = QStringLiteral("Hello, there");
    struct Row {
        const char* name;
        Step step;
        // What happens while the request waits (it is held for the test when set), and the answer
        // it then gets.
        std::function<void(test::FixDesk&)> meanwhile;
        QString message; // what the user is told, or nothing
    };
    const Row rows[] = {
        {"nothing to fix", Step::reply(text), nullptr, QStringLiteral("Nothing to fix")},
        {"refused", Step::fail(ProviderError::refused()), nullptr, QStringLiteral("Couldn't fix this one")},
        {"an error", Step::fail(ProviderError::http(500)), nullptr,
         ProviderError::http(500).errorDescription()},
        {"timed out", Step::after(11, fixed), nullptr, QStringLiteral("Timed out. Text left unchanged.")},
        {"switched off meanwhile", Step::hold(),
         [](test::FixDesk& d) { d.policies.setEnabled(false, test::FixDesk::appID); },
         TextAccessError::disabledForApp(QStringLiteral("TextEdit")).errorDescription()},
        {"cancelled", Step::hold(),
         [](test::FixDesk& d) { d.settings.writingModes.set(WritingMode::code, test::FixDesk::appID); },
         QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::FixDesk desk(text);
        desk.policies.set(AppPolicy::pasteboard, test::FixDesk::appID);
        desk.provider->script(row.step);
        desk.coordinator.runFix(Trigger::fixNow, std::nullopt);
        if (row.meanwhile) {
            ASSERT_TRUE(desk.drive([&] { return desk.coordinator.isRequesting(); }));
            ASSERT_TRUE(test::pumpUntil([&] { return desk.provider->heldCount() == 1; }));
            row.meanwhile(desk);
            desk.provider->release(fixed);
        }
        desk.settle();
        desk.drive([] { return false; }, 1s);
        EXPECT_EQ(desk.field->text(), text);
        EXPECT_EQ(desk.field->selection(), (TextRange{text.size(), 0}));
        EXPECT_EQ(desk.undoStore.count(), 0);
        const auto shown = desk.lastMessage();
        EXPECT_EQ(shown ? shown->text : QString(), row.message);
    }
}

TEST(ClipboardSelection, ABlankFieldAndARefusedUndoLeaveNoFieldSelected) {
    {
        SCOPED_TRACE("blank field");
        test::FixDesk desk(QStringLiteral("   "));
        desk.policies.set(AppPolicy::pasteboard, test::FixDesk::appID);
        desk.trigger(Trigger::fixNow);
        desk.drive([] { return false; }, 1s);
        EXPECT_EQ(desk.lastMessage()->text, QStringLiteral("Nothing to fix"));
        EXPECT_EQ(desk.field->selection(), (TextRange{3, 0}));
    }
    {
        SCOPED_TRACE("undo after the text changed");
        test::FixDesk desk(QStringLiteral("Hello wrold"));
        desk.policies.set(AppPolicy::pasteboard, test::FixDesk::appID);
        desk.provider->script(Step::reply(QStringLiteral("Hello world")));
        desk.trigger(Trigger::fixNow);
        ASSERT_EQ(desk.undoStore.count(), 1);
        desk.field->setText(QStringLiteral("Hello world!"));
        desk.field->setSelection({12, 0});
        desk.undo();
        desk.drive([] { return false; }, 1s);
        EXPECT_EQ(desk.lastMessage()->text, TextAccessError(Case::textChanged).errorDescription());
        EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world!"));
        EXPECT_EQ(desk.field->selection(), (TextRange{12, 0}));
    }
    {
        SCOPED_TRACE("a selection of the user's own");
        test::FixDesk desk(QStringLiteral("Hello there, all"));
        desk.policies.set(AppPolicy::pasteboard, test::FixDesk::appID);
        desk.field->setSelection({6, 5});
        desk.provider->script(Step::reply(QStringLiteral("there")));
        desk.trigger(Trigger::fixNow);
        desk.drive([] { return false; }, 1s);
        EXPECT_EQ(desk.lastMessage()->text, QStringLiteral("Nothing to fix"));
        EXPECT_EQ(desk.field->selection(), (TextRange{6, 5}));
    }
}

} // namespace
} // namespace tazel
