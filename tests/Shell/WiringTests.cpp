#include "App/FixCoordination/ActionBarPresenter.h"
#include "App/FixCoordination/FixCoordinator.h"
#include "App/InstructionPanel/InstructionPanelController.h"
#include "App/InstructionPanel/ZubAutomaticCoordinator.h"
#include "App/Shell/AppDelegate.h"
#include "App/Shell/StatusItemController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/Zub/ZubRequestScheduler.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Shell/RoadTest.h"

#include <atomic>

namespace tazel {
namespace {

using test::misspelt;
using test::RoadTest;

using Writer = AppDelegate::ManualWriter;

// Both writers of manual edits tell the others alike, except that only the fix coordinator drives
// the status item's working state.
TEST(Wiring, ManualActivityIsToldByEitherWriter) {
    struct Row {
        const char* name;
        Writer writer;
        bool statusBusy;
    };
    const Row rows[] = {
        {"fix coordinator", Writer::fixCoordinator, true},
        {"instruction panel", Writer::panel, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ComposedProgram world;
        AppDelegate& program = world.launch();
        const std::function<void(bool)>& busyChanged = row.writer == Writer::panel
                                                           ? program.instructionPanel().onBusyChanged
                                                           : program.coordinator().onBusyChanged;
        ZubAutomaticCoordinator& automatic = program.automaticEdits();
        ASSERT_TRUE(busyChanged);

        // Each change cancels a running decision ("manual fix") and brackets the write for the
        // automatic edits' watcher.
        const std::uint64_t revision = automatic.revision();
        busyChanged(true);
        EXPECT_EQ(program.statusItem().busy(), row.statusBusy);
        EXPECT_GT(automatic.revision(), revision);
        EXPECT_TRUE(automatic.watcher().isApplyingEdit);

        busyChanged(false);
        EXPECT_FALSE(program.statusItem().busy());
        EXPECT_GT(automatic.revision(), revision + 1);
        EXPECT_FALSE(automatic.watcher().isApplyingEdit);
    }
}

TEST(Wiring, ATrustChangeRestartsTheAutomaticEdits) {
    test::ComposedProgram world;
    AppDelegate& program = world.launch();
    ZubAutomaticCoordinator& automatic = program.automaticEdits();
    ASSERT_TRUE(automatic.watcher().isRunning());
    world.desktop.accessibility().setTrusted(false);
    program.pollTrust();
    EXPECT_FALSE(automatic.watcher().isRunning());
    world.desktop.accessibility().setTrusted(true);
    program.pollTrust();
    EXPECT_TRUE(automatic.watcher().isRunning());
}

Task<QByteArray> countedReply(std::atomic<int>* exchanges) {
    ++*exchanges;
    co_return QByteArray("{}");
}

// The decision service's replies are cached for 30 s; any change of the settings or the
// application policies empties that cache, as it empties the fix requests' cache.
TEST(Wiring, SettingsAndPolicyChangesEmptyTheDecisionCache) {
    struct Row {
        const char* name;
        std::function<void(AppDelegate&)> change;
    };
    const Row rows[] = {
        {"settings", [](AppDelegate& program) { program.settings().showHUD.set(false); }},
        {"policies",
         [](AppDelegate& program) {
             program.policies().setEnabled(false, QStringLiteral("com.example.app"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ComposedProgram world;
        AppDelegate& program = world.launch();
        std::atomic<int> exchanges = 0;
        const auto ask = [&] {
            ZubRequestScheduler& scheduler = program.zubRequests();
            return test::runUntilFinished(spawn([&scheduler, &exchanges] {
                return scheduler.run(QStringLiteral("key"), true,
                                     [&exchanges] { return countedReply(&exchanges); });
            }));
        };
        // Launch's own settings writes may still empty the cache: ask until an answer is cached.
        const auto answeredFromCache = [&] {
            const int before = exchanges;
            try {
                ask();
            } catch (const CancellationError&) {
                // An invalidation cancelled the exchange under way.
                return false;
            }
            return exchanges == before;
        };
        ASSERT_TRUE(test::pumpUntil(answeredFromCache));
        row.change(program);
        // The invalidation runs as a task of its own, hopping through both schedulers.
        EXPECT_TRUE(test::pumpUntil([&] { return !answeredFromCache(); }));
    }
}

// With the managed connection in effect the double tap goes to the quick fix; the panel's trigger
// check refuses it in its order, and no classic fix runs instead.
TEST_F(RoadTest, ThePanelRefusesInItsOrderAndNothingElseRuns) {
    struct Row {
        const char* name;
        std::function<void(RoadTest&, AppDelegate&)> setUp;
        std::function<void(RoadTest&, AppDelegate&)> gesture;
        const char16_t* logged;
    };
    const auto doubleTap = [](RoadTest& test, AppDelegate&) { test.doubleTap(); };
    const Row rows[] = {
        {"double tap while paused",
         [](RoadTest&, AppDelegate& program) { program.settings().isPaused.set(true); }, doubleTap,
         u"Quick fix ignored: not allowed"},
        {"double tap while busy", [](RoadTest&, AppDelegate& program) { program.activity().isBusy = true; },
         doubleTap, u"Quick fix ignored: busy"},
        {"hold while busy", [](RoadTest&, AppDelegate& program) { program.activity().isBusy = true; },
         [](RoadTest& test, AppDelegate&) { test.hold(0.5); }, u"Instruction panel ignored: busy"},
        {"menu fix item while paused",
         [](RoadTest&, AppDelegate& program) { program.settings().isPaused.set(true); },
         [](RoadTest&, AppDelegate& program) { program.statusItem().onFixNow(); },
         u"Instruction panel ignored: not allowed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        world.program.reset();
        AppDelegate& program = world.launch();
        ASSERT_TRUE(program.usesDecisionService());
        // The pause is stored: an earlier row's must not carry over.
        program.settings().isPaused.set(false);
        if (row.setUp) {
            row.setUp(*this, program);
        }
        test::LogCapture log;
        row.gesture(*this, program);
        wait(2);
        EXPECT_TRUE(log.contains("com.hethan.vossel.overlay", QtInfoMsg, row.logged));
        EXPECT_EQ(field->text(), misspelt);
        EXPECT_FALSE(program.actionBar().bar().isVisible());
        EXPECT_EQ(program.undoStore().count(), 0);
    }
}

} // namespace
} // namespace tazel
