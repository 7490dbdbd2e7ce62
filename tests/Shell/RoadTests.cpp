#include "App/InstructionPanel/InstructionPanelController.h"
#include "App/InstructionPanel/QuickFix.h"
#include "App/Shell/AppDelegate.h"
#include "App/Shell/StatusItemController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Shell/RoadTest.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tazel {
namespace {

using test::corrected;
using test::misspelt;
using test::RoadTest;

TEST_F(RoadTest, DoubleTapFixesWithUndoEntryAndHUDAndShiftDoubleTapUndoes) {
    world.defaults->set("useStubProvider", PlistValue(true));
    AppDelegate& program = world.launch();
    doubleTap();
    ASSERT_TRUE(settle([&] { return field->text() == corrected; })) << field->text().toStdString();
    EXPECT_EQ(program.undoStore().count(), 1);
    EXPECT_EQ(program.hud().model().state.value().kind, HUDModel::State::Kind::message);
    ASSERT_TRUE(settle([&] { return !program.statusItem().busy(); }));

    doubleTap(EventFlag::shift);
    ASSERT_TRUE(settle([&] { return field->text() == misspelt; })) << field->text().toStdString();
}

TEST_F(RoadTest, MenuItemsTakeTheClassicRoadsWithTheStubEvenWithTheExperienceOn) {
    // The registered default turns the experience on; the stub is not the managed connection.
    world.defaults->set("useStubProvider", PlistValue(true));
    AppDelegate& program = world.launch();
    ASSERT_TRUE(ZubExperience::isEnabled(world.defaults.defaults()));
    program.statusItem().onFixNow();
    ASSERT_TRUE(settle([&] { return field->text() == corrected; })) << field->text().toStdString();
}

// With the managed connection the double tap runs the quick fix. The decision service cannot be
// reached here, so the edit engine's local spelling pass stands in for it; the edit is written
// with an undo entry of the panel's kind and no message.
TEST_F(RoadTest, WithTheManagedConnectionTheGestureRunsTheQuickFix) {
    test::LogCapture log;
    AppDelegate& program = world.launch();
    ASSERT_TRUE(program.usesDecisionService());
    doubleTap();
    ASSERT_TRUE(settle([&] { return field->text() == corrected; })) << field->text().toStdString();
    ASSERT_TRUE(settle([&] { return !program.activity().isBusy; }));
    EXPECT_TRUE(log.anyMessageContains(u"Quick fix applied level=typo"));
    ASSERT_EQ(program.undoStore().count(), 1);
    EXPECT_EQ(program.undoStore().latest()->origin(), UndoEntry::Origin::instruction);
    EXPECT_EQ(program.instructionPanel().target(), nullptr);
}

TEST_F(RoadTest, AnInlineCommandTakesTheClassicFixEvenWithTheManagedConnection) {
    const QString command = QStringLiteral("@upper hello world");
    field->setText(command);
    field->setSelection({command.size(), 0});
    AppDelegate& program = world.launch();
    ASSERT_TRUE(program.usesDecisionService());
    doubleTap();
    EXPECT_TRUE(settle([&] { return field->text() == QStringLiteral("HELLO WORLD"); }))
        << field->text().toStdString();
}

TEST_F(RoadTest, ATripleTapCancelsTheFixTheDoubleTapStarted) {
    world.defaults->set("useStubProvider", PlistValue(true));
    AppDelegate& program = world.launch();
    for (int tap = 0; tap < 3; ++tap) {
        rightCtrl(true);
        wait(0.02);
        rightCtrl(false);
        wait(0.02);
    }
    wait(2);
    ASSERT_TRUE(settle([&] { return !program.statusItem().busy(); }));
    EXPECT_EQ(field->text(), misspelt);
    EXPECT_EQ(program.undoStore().count(), 0);
}

TEST_F(RoadTest, TeardownWithAFixInFlightIsClean) {
    world.defaults->set("useStubProvider", PlistValue(true));
    world.launch();
    rightCtrl(true);
    wait(0.05);
    rightCtrl(false);
    wait(0.1);
    rightCtrl(true);
    wait(0.05);
    rightCtrl(false);
    test::pumpMainLoop();
    world.program.reset();
    wait(2);
    test::pumpMainLoop();
}

// The program quits while an undo waits for a slow editor to show what it wrote and an action-bar
// pick waits for the field to be free: both end with the fix coordinator, the pick starts no
// capture, and nothing of theirs touches the program's objects once they are gone.
TEST_F(RoadTest, QuittingWithAnUndoAndAWaitingPickInFlightIsClean) {
    world.defaults->set("useStubProvider", PlistValue(true));
    AppDelegate& program = world.launch();
    field->setText(corrected);
    field->setSelection({corrected.size(), 0});
    const AXElement element = AXTextProvider::focusedElement(world.desktop.accessibility(), editor);
    program.undoStore().push(UndoEntry(
        misspelt, corrected, TextCapture{corrected, false, std::nullopt, element, editor, TextPath::ax},
        world.clock.wallNow(), false, UndoEntry::Origin::legacy));
    editor->quirks.valueUpdateDelay = 5;

    program.coordinator().runUndo();
    wait(0.1);
    program.coordinator().runWhenIdle(ActionChoice::fix());
    wait(0.1);
    ASSERT_TRUE(program.coordinator().isRunning());

    test::LogCapture log;
    world.desktop.keyboard().clearPosted();
    world.program.reset();
    wait(2);
    wait(10);
    test::pumpMainLoop();
    EXPECT_FALSE(log.anyMessageContains(u"Captured "));
    EXPECT_TRUE(world.desktop.keyboard().posted().empty());
}

// The program quits while the quick fix waits for the decision service, at once or right after a
// settings change closed the quick fix's field: the quick fix is called off, nothing is written
// into the field afterwards, and nothing it leaves behind touches the program's objects once they
// are gone.
TEST_F(RoadTest, QuittingWhileAQuickFixWaitsForTheServiceIsClean) {
    using Reply = test::FakeHttpTransport::Reply;
    for (const bool settingsChangeFirst : {false, true}) {
        SCOPED_TRACE(settingsChangeFirst ? "after a settings change" : "at once");
        field->setText(misspelt);
        field->setSelection({misspelt.size(), 0});
        std::atomic<int> decisions = 0;
        world.http->setHandler([&](const HttpRequest& request) {
            const QString path = request.url.path();
            if (path == QStringLiteral("/v2/decision")) {
                ++decisions;
                Reply hanging = Reply::ok({});
                hanging.hangsBeforeHead = true;
                return hanging;
            }
            return path == QStringLiteral("/v1/installations") ? Reply::ok("{}") : Reply::status(404);
        });
        AppDelegate& program = world.launch();
        test::runUntilFinished(program.settings().apiKeyLookup());
        doubleTap();
        ASSERT_TRUE(settle([&] { return decisions.load() == 1; }));
        ASSERT_NE(program.instructionPanel().target(), nullptr);
        ASSERT_TRUE(program.activity().isBusy);

        if (settingsChangeFirst) {
            program.settings().showHUD.set(!program.settings().showHUD.value());
        }
        world.program.reset();
        wait(QuickFix::timeout + 1);
        wait(60);
        EXPECT_EQ(field->text(), misspelt);
        EXPECT_EQ(decisions.load(), 1);
    }
}

} // namespace
} // namespace tazel
