/*
 * Runs the composed program with its built-in defaults against a GTK text view and checks both the
 * messages shown and the text left behind. Each test fills the view, triggers a fix or opens the
 * action bar, and waits for the visible result. It then lets the program settle before the final
 * checks, so that a late message or write is not missed.
 */
#include "App/FixCoordination/ActionBarPresenter.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Overlay/ActionBarController.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "tests/RealDesktop/ProgramRoad.h"

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

const QString correct = QStringLiteral("The weather is nice today.");
const QString misspelt = QStringLiteral("I beleive teh meeting is tommorow.");
const QString fixedSpelling = QStringLiteral("I believe the meeting is tomorrow.");

// The program as a new user of this build meets it: no managed service, no key, so the local
// tools are the connection. Nothing goes anywhere; a text they leave alone needs nothing, and an
// action they cannot do says what it needs.
class LocalToolsRoadTest : public ProgramRoadTest {
protected:
    void SetUp() override {
        ProgramRoadTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        compose(Switches::builtDefaults());
        // Guards the premise of these tests: another provider would take the fix down a different
        // road.
        ASSERT_EQ(program->settings().providerChoice.value(), ProviderChoice::local);
    }

    std::optional<QString> viewText() const { return desktop->gtk->value(QStringLiteral("view")); }

    ActionBarController& bar() { return program->actionBar().bar(); }

    const Field& field = allFields()[1]; // the GTK text view
};

TEST_F(LocalToolsRoadTest, ACorrectSentenceNeedsNothing) {
    ASSERT_TRUE(prepare(field, correct));
    doubleTap();
    EXPECT_EQ(awaitHUDMessage(), QStringLiteral("Nothing to fix"));
    ASSERT_TRUE(settles());
    EXPECT_EQ(viewText(), correct);
    // Comparing the whole list also rules out a second message before or after this one.
    EXPECT_EQ(hudMessages(), std::vector<QString>{QStringLiteral("Nothing to fix")});
    EXPECT_EQ(program->undoStore().count(), 0);
}

TEST_F(LocalToolsRoadTest, AMisspeltSentenceIsFixedAndSaysWhatWasDone) {
    ASSERT_TRUE(prepare(field, misspelt));
    doubleTap();
    EXPECT_TRUE(pumpUntil([&] { return viewText() == fixedSpelling; }))
        << viewText().value_or(QString()).toStdString();
    ASSERT_TRUE(settles());
    EXPECT_EQ(hudMessages(), std::vector<QString>{QStringLiteral("Fixed spelling")});
    // One fix leaves one entry to undo; a run that writes nothing leaves the count at 0.
    EXPECT_EQ(program->undoStore().count(), 1);
    // A model could return the same sentence, so the empty request list is what shows that the
    // correction was made locally.
    EXPECT_TRUE(anthropic.requestsTo("/v1/messages").empty());
}

TEST_F(LocalToolsRoadTest, ImproveSaysWhatItNeedsAndLeavesTheTextAlone) {
    ASSERT_TRUE(prepare(field, misspelt));
    ASSERT_TRUE(holdUntil([&] { return bar().isVisible(); }));
    selectBarItem(QStringLiteral("more"));
    press(Keys::returnKey);
    // The item appears only after "more" is chosen. Its index is negative until then, so it must
    // not be selected earlier.
    ASSERT_TRUE(pumpUntil([&] { return barItemIndex(QStringLiteral("improve")) >= 0; }));
    selectBarItem(QStringLiteral("improve"));
    press(Keys::returnKey);

    EXPECT_EQ(awaitHUDMessage(), QStringLiteral("Improve needs an AI connection. Choose Custom model in "
                                                "Settings \u2192 Advanced and add your Anthropic key."));
    ASSERT_TRUE(settles());
    EXPECT_EQ(viewText(), misspelt);
    EXPECT_EQ(program->undoStore().count(), 0);
    EXPECT_TRUE(anthropic.requestsTo("/v1/messages").empty());
}

} // namespace

} // namespace tazel::test
