#include "App/AlwaysOn/AlwaysOnCoordinator.h"
#include "App/Shell/AppDelegate.h"
#include "App/Shell/StatusItemController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Overlay/CommandPillButton.h"
#include "TazelKit/Overlay/FixReviewView.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "tests/Shell/RoadTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace tazel {
namespace {

// The composed program with the stub connection, both rollout switches stored off and always-on
// checking in the given mode: the user types a sentence with typos into an empty field and pauses.
class AlwaysOnRoadTest : public test::RoadTest {
public:
    AppDelegate& launchWatching(AlwaysOnMode mode) {
        field->setText(QString());
        field->setSelection({0, 0});
        world.defaults->set("useStubProvider", PlistValue(true));
        world.defaults->set(ZubExperience::enabledKey, PlistValue(false));
        world.defaults->set(AlwaysOnCoordinator::automaticRolloutKey, PlistValue(false));
        world.defaults->set("alwaysOn", PlistValue(true));
        world.defaults->set("alwaysOnMode", PlistValue(AlwaysOnMode(mode).rawValue()));
        return world.launch();
    }
    void typeAndPause(const QString& text) {
        for (const QChar c : text) {
            world.desktop.userTypes(QString(c));
            wait(0.05);
        }
        wait(1.0);
    }
    // Lets the program work until `done`, moving time on only to timers due within 100 ms: however
    // long the work takes on this machine, a typing pause still ahead waits for the test's word.
    bool settleHoldingPauses(const std::function<bool()>& done) {
        return test::pumpUntil([&] {
            if (const std::optional<Duration> next = world.clock.untilNextTimer();
                next && *next <= std::chrono::milliseconds(100)) {
                world.clock.advance(*next);
            }
            return done();
        });
    }
};

TEST_F(AlwaysOnRoadTest, SuggestOffersTheCorrectionInThePillAndItsApplyWritesIt) {
    AppDelegate& program = launchWatching(AlwaysOnMode::suggest);
    ASSERT_TRUE(program.alwaysOn().watcher().isRunning());
    typeAndPause(test::misspelt + QStringLiteral(" "));
    ASSERT_TRUE(settle([&] { return program.alwaysOn().pill().isVisible(); }));
    EXPECT_EQ(field->text(), test::misspelt + QStringLiteral(" "));
    EXPECT_FALSE(program.statusItem().checking());

    auto button = [&](const char* name) {
        return program.alwaysOn().pill().panel()->content()->findChild<CommandPillButton*>(
            QString::fromLatin1(name));
    };
    button(FixReviewView::reviewButtonName)->click();
    button(FixReviewView::actionButtonName)->click();
    ASSERT_TRUE(settle([&] { return field->text() == test::corrected + QStringLiteral(" "); }))
        << field->text().toStdString();
    EXPECT_EQ(program.undoStore().count(), 1);
}

// The undo stands: the long typing pause of the sentence typed before (due after the undo here,
// whatever the speed of the machine) checks the field again and leaves the restored text alone.
TEST_F(AlwaysOnRoadTest, AutomaticWritesTheCorrectionAndTheUndoGesturePutsItBack) {
    AppDelegate& program = launchWatching(AlwaysOnMode::auto_);
    typeAndPause(test::misspelt + QStringLiteral(" "));
    ASSERT_TRUE(settleHoldingPauses([&] {
        return field->text() == test::corrected + QStringLiteral(" ") && !program.activity().isBusy;
    })) << field->text().toStdString();
    EXPECT_EQ(program.undoStore().count(), 1);

    doubleTap(EventFlag::shift);
    ASSERT_TRUE(settleHoldingPauses([&] {
        return field->text() == test::misspelt + QStringLiteral(" ") && !program.activity().isBusy;
    })) << field->text().toStdString();

    // The test's word: the long pause comes now.
    wait(SettingsStore::fragmentExtraDelay + 1);
    settleHoldingPauses([&] { return !program.activity().isBusy && !program.alwaysOn().isChecking(); });
    wait(1);
    EXPECT_EQ(field->text(), test::misspelt + QStringLiteral(" "));
}

TEST_F(AlwaysOnRoadTest, TheRegisteredSwitchesKeepItOff) {
    world.defaults->set("useStubProvider", PlistValue(true));
    world.defaults->set("alwaysOn", PlistValue(true));
    AppDelegate& program = world.launch();
    EXPECT_FALSE(program.alwaysOn().watcher().isRunning());
}

} // namespace
} // namespace tazel
