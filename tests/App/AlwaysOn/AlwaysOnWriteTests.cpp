#include "tests/App/AlwaysOn/AlwaysOnDesk.h"
#include "tests/Common/LogCapture.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Step = test::FakeFixProvider::Step;
using namespace std::chrono_literals;

const QString focusLog = QStringLiteral("com.hethan.vossel.focus");
const QString revertLine = QStringLiteral(
    "Editor in com.apple.TextEdit reverted an automatic edit; offering the Fix pill there instead");

// Apply automatically, with pauses 0.2 s after the last key, and one automatic write done: the user
// typed a finished sentence and the start of the next; the first was corrected. Later checks find
// nothing to correct unless told otherwise.
struct AfterAutomaticWrite {
    explicit AfterAutomaticWrite(const QString& correction = QStringLiteral("I have an apple."),
                                 const QString& typed = QStringLiteral("I has a apple. It are red")) {
        desk.settings.alwaysOnDelay.set(0.2);
        desk.provider->script(Step::reply(correction));
        desk.provider->setDefault(Step::echoed());
        desk.type(typed);
        written = desk.drive([this] { return desk.undoStore.count() == 1; }, 5s);
    }
    test::AlwaysOnDesk desk;
    bool written = false;
};

TEST(AlwaysOnAutomatic, APauseRightAfterTheProgramsOwnWriteIsNotTheUsers) {
    for (const double gap : {0.1, 0.101}) {
        SCOPED_TRACE(gap);
        AfterAutomaticWrite after;
        auto& desk = after.desk;
        ASSERT_TRUE(after.written);
        ASSERT_EQ(desk.field->text(), QStringLiteral("I have an apple. It are red"));
        // The key comes `gap` after the write; its pause 0.2 s later.
        desk.provider->script(Step::reply(QStringLiteral("It is red.")));
        desk.wait(gap);
        desk.desktop.userTypes(QStringLiteral("."));
        desk.wait(0.2);
        desk.settleChecks();
        EXPECT_EQ(desk.provider->callCount(), gap > 0.1 ? 2u : 1u);
    }
}

TEST(AlwaysOnAutomatic, AnEditorThatPutsTheOriginalBackWithinThirtySecondsIsRetired) {
    for (const double revertedAt : {29.9, 30.0}) {
        SCOPED_TRACE(revertedAt);
        AfterAutomaticWrite after;
        auto& desk = after.desk;
        ASSERT_TRUE(after.written);
        test::LogCapture log;
        // The editor's undo puts the original back; the watcher finds it 0.25 s later and the pause
        // follows 0.2 s after that, `revertedAt` after the write.
        desk.wait(revertedAt - 0.45);
        desk.field->setText(QStringLiteral("I has a apple. It are red"));
        desk.desktop.deliverNotifications();
        desk.wait(0.45);
        desk.settleChecks();
        const bool retired = revertedAt < 30;
        EXPECT_EQ(log.contains(focusLog, QtInfoMsg, revertLine), retired);
        // The same correction again: offered in the pill there, else written once more.
        EXPECT_EQ(desk.alwaysOn.pill().isVisible(), retired);
        EXPECT_EQ(desk.field->text(), retired ? QStringLiteral("I has a apple. It are red")
                                              : QStringLiteral("I have an apple. It are red"));
    }
}

// A correction that only appends keeps the original as its start: that is no revert, and the
// editor keeps taking automatic writes. Putting the original back still is one.
TEST(AlwaysOnAutomatic, AnAppendOnlyCorrectionIsRevertedOnlyWhenItsTextIsGone) {
    const QString typed = QStringLiteral("She said \"yes. It are red");
    for (const bool reverted : {false, true}) {
        SCOPED_TRACE(reverted);
        AfterAutomaticWrite after(QStringLiteral("She said \"yes.\""), typed);
        auto& desk = after.desk;
        ASSERT_TRUE(after.written);
        ASSERT_EQ(desk.field->text(), QStringLiteral("She said \"yes.\" It are red"));
        test::LogCapture log;
        desk.wait(1);
        if (reverted) {
            desk.field->setText(typed); // the editor's undo
            desk.desktop.deliverNotifications();
        } else {
            desk.provider->script(Step::reply(QStringLiteral("It is red.")));
            desk.desktop.userTypes(QStringLiteral("."));
        }
        desk.wait(0.45);
        desk.settleChecks();
        EXPECT_EQ(log.contains(focusLog, QtInfoMsg, revertLine), reverted);
        // Corrections are written while the editor takes writes, else offered in the pill.
        EXPECT_EQ(desk.alwaysOn.pill().isVisible(), reverted);
        EXPECT_EQ(desk.field->text(), reverted ? typed : QStringLiteral("She said \"yes.\" It is red."));
    }
}

// An application of its own: what the text provider learns of an editor lasts for the process.
TEST(AlwaysOnAutomatic, AnEditorThatIgnoresWritesIsRetiredAndThePillsApplyMayPaste) {
    test::AlwaysOnDesk desk;
    auto stubborn = desk.desktop.addApp(QStringLiteral("com.example.stubborn"), QStringLiteral("Stubborn"));
    stubborn->quirks.ignoresSelectedTextWrites = true;
    stubborn->quirks.ignoresRangeReplacement = true;
    stubborn->quirks.ignoresValueWrites = true;
    auto field = stubborn->addFocusedTextField();
    field->setLayout(QPointF(100, 200), 7, 16);
    desk.desktop.activate(stubborn);
    desk.desktop.deliverNotifications();
    test::pumpMainLoop();
    desk.provider->script(Step::reply(QStringLiteral("I have an apple.")));
    test::LogCapture log;
    desk.type(QStringLiteral("I has a apple. "));
    desk.pause();
    EXPECT_EQ(field->text(), QStringLiteral("I has a apple. "));
    EXPECT_TRUE(
        log.contains(focusLog, QtInfoMsg,
                     QStringLiteral("Always-on apply skipped: ") +
                         TextAccessError(TextAccessError::Case::writeVerificationFailed).errorDescription()));
    EXPECT_TRUE(
        log.contains(focusLog, QtInfoMsg, u"Automatic writes retired for com.example.stubborn this session"));
    EXPECT_FALSE(desk.activity.isBusy);
    ASSERT_TRUE(desk.alwaysOn.pill().isVisible());
    desk.clickPill(FixReviewView::actionButtonName);
    ASSERT_TRUE(desk.drive([&] { return desk.undoStore.count() == 1; }, 5s));
    EXPECT_EQ(field->text(), QStringLiteral("I have an apple. "));
    EXPECT_FALSE(desk.activity.isBusy);
}

TEST(AlwaysOnAutomatic, AKeyDuringTheWriteStopsItAndFreesTheField) {
    test::AlwaysOnDesk desk;
    desk.app->quirks.valueUpdateDelay = 0.5;
    desk.provider->script(Step::reply(QStringLiteral("I have an apple.")));
    desk.type(QStringLiteral("I has a apple. "));
    ASSERT_TRUE(desk.drive([&] { return desk.activity.isBusy; }, 5s));
    test::LogCapture log;
    desk.desktop.userTypes(QStringLiteral("x"));
    desk.settleChecks();
    EXPECT_FALSE(desk.activity.isBusy);
    EXPECT_TRUE(log.anyMessageContains(u"Write interrupted by input"));
    EXPECT_EQ(desk.undoStore.count(), 0);
}

} // namespace
} // namespace tazel
