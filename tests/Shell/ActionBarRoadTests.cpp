/*
 * Runs the whole program in a test world and follows the action bar from the hold that shows it to
 * the effect of a pick. `showBar` launches and holds; a test then picks an item and checks either
 * the stored writing mode or the text in the field.
 */
#include "App/FixCoordination/ActionBarPresenter.h"
#include "App/Shell/AppDelegate.h"
#include "TazelKit/Engine/Fix/WritingMode.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Shell/RoadTest.h"

namespace tazel {
namespace {

using test::corrected;
using test::misspelt;
using test::RoadTest;

const QString textEdit = QStringLiteral("org.gnome.TextEditor");

ActionBarItem item(const std::vector<ActionBarItem>& items, const QString& id) {
    for (const ActionBarItem& candidate : items) {
        if (candidate.id == id) {
            return candidate;
        }
    }
    // Marks the test as failed but lets it go on with an empty item, since a function that returns
    // a value cannot use a fatal assertion.
    ADD_FAILURE() << "no item " << id.toStdString();
    return {};
}

// The action bar composed: the hold shows it for the application in front, and its picks reach
// the settings (a writing mode) or the fix coordinator (a one-shot action).
class ActionBarRoadTest : public RoadTest {
protected:
    // Set before `launch`, so the program starts with the stub provider and the expected texts are
    // fixed.
    ActionBarRoadTest() { world.defaults->set("useStubProvider", PlistValue(true)); }

    ActionBarPresenter& showBar() {
        AppDelegate& program = world.launch();
        hold(0.5);
        ActionBarPresenter& bar = program.actionBar();
        EXPECT_TRUE(bar.bar().isVisible());
        EXPECT_EQ(bar.targetID(), textEdit);
        return bar;
    }
};

TEST_F(ActionBarRoadTest, AWritingModePickIsStoredForTheApplicationInFront) {
    ActionBarPresenter& bar = showBar();
    bar.pick(item(ActionBarPresenter::modeItems(), QStringLiteral("mode:code")), false);
    EXPECT_FALSE(bar.bar().isVisible());
    EXPECT_EQ(world.program->settings().writingModes.mode(textEdit), WritingMode::code);
    // Choosing a mode must not rewrite anything.
    EXPECT_EQ(field->text(), misspelt);
}

struct OneShot {
    const char* id;
    QString written;
};

class OneShotPickTest : public ActionBarRoadTest, public ::testing::WithParamInterface<OneShot> {};

TEST_P(OneShotPickTest, RewritesTheField) {
    ActionBarPresenter& bar = showBar();
    bar.pick(item(ActionBarPresenter::actionItems(), QString::fromLatin1(GetParam().id)), false);
    EXPECT_FALSE(bar.bar().isVisible());
    // The rewrite comes after the bar has closed, so the test waits for the text.
    EXPECT_TRUE(settle([&] { return field->text() == GetParam().written; })) << field->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(ActionBarRoad, OneShotPickTest,
                         ::testing::Values(OneShot{"fix", corrected},
                                           OneShot{"improve", QStringLiteral("Clearly put: ") + corrected}),
                         [](const ::testing::TestParamInfo<OneShot>& info) {
                             // The id becomes part of the test name, so it may hold only letters,
                             // digits and underscores.
                             return std::string(info.param.id);
                         });

TEST_F(ActionBarRoadTest, ADoubleTapWhileTheBarIsUpPicksItsSelectedItem) {
    ActionBarPresenter& bar = showBar();
    bar.showActions();
    // An index into the action items: reordering them changes what the double tap picks.
    bar.bar().model().selected.set(2); // "Improve"
    doubleTap();
    EXPECT_FALSE(bar.bar().isVisible());
    EXPECT_TRUE(settle([&] { return field->text() == QStringLiteral("Clearly put: ") + corrected; }))
        << field->text().toStdString();
}

} // namespace
} // namespace tazel
