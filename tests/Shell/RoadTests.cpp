#include "App/AppDelegate.h"
#include "App/StatusItemController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/ComposedProgram.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

const QString misspelt = QStringLiteral("I beleive teh meeting is tommorow.");
const QString corrected = QStringLiteral("I believe the meeting is tomorrow.");

// The composed program with one editor in front, driven through the right-Ctrl key.
class RoadTest : public ::testing::Test {
protected:
    RoadTest() {
        editor = world.desktop.addApp(QStringLiteral("com.apple.TextEdit"), QStringLiteral("TextEdit"));
        field = editor->addFocusedTextField(misspelt);
        field->setSelection({misspelt.size(), 0});
        world.desktop.activate(editor);
        world.desktop.deliverNotifications();
    }

    void rightCtrl(bool down, EventFlags held = 0) {
        const EventFlags flags = held | (down ? EventFlag::command | EventFlag::rightCommandDevice : 0);
        world.desktop.keyboard().dispatch(InputEvent{InputEvent::Type::flagsChanged,
                                                     HotkeyController::rightCommandKeyCode,
                                                     flags,
                                                     0,
                                                     world.desktop.now(),
                                                     {}});
    }
    void wait(double seconds) {
        test::pumpMainLoop();
        world.clock.advance(durationFromSeconds(seconds));
        test::pumpMainLoop();
    }
    void doubleTap(EventFlags held = 0) {
        for (int tap = 0; tap < 2; ++tap) {
            rightCtrl(true, held);
            wait(0.05);
            rightCtrl(false, held);
            wait(0.1);
        }
        wait(0.5);
    }
    // Lets the program work (its requests may hop threads) until `done`, moving time on.
    bool settle(const std::function<bool()>& done) {
        return test::pumpUntil([&] {
            world.clock.advance(std::chrono::milliseconds(20));
            return done();
        });
    }

    test::ComposedProgram world;
    SimulatedAppPtr editor;
    std::shared_ptr<SimulatedTextElement> field;
};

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

TEST_F(RoadTest, WithTheManagedConnectionTheGestureBelongsToTheAbsentPanel) {
    test::LogCapture log;
    AppDelegate& program = world.launch();
    ASSERT_TRUE(program.usesDecisionService());
    doubleTap();
    wait(2);
    EXPECT_EQ(field->text(), misspelt);
    EXPECT_TRUE(log.anyMessageContains(u"Quick fix ignored"));
    EXPECT_EQ(program.undoStore().count(), 0);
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

} // namespace
} // namespace tazel
