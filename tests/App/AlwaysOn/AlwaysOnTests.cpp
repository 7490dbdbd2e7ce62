/*
 * Runs always-on checking against a simulated desktop on virtual time. A test scripts the
 * provider's answer, types keys, lets the typing pause pass and then reads the provider's calls,
 * the field, the pill and the undo store. The answer has to be scripted before the pause ends,
 * because that is when the check asks for it. In suggest mode a correction reaches the field only
 * through a click on the pill, while in automatic mode it is written at once and a click takes it
 * back.
 */
#include "TazelKit/Overlay/FixReviewView.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "tests/App/AlwaysOn/AlwaysOnDesk.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/ScopedDefaultLocale.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Step = test::FakeFixProvider::Step;
using Kind = HUDModel::State::Kind;
using namespace std::chrono_literals;

const QString focusLog = QStringLiteral("com.hethan.vossel.focus");

// A desk with always-on checking on in the given mode, the field holding `text` with the caret at
// its end.
struct Watching {
    // The mode is stored before the switch goes on, so watching starts in the wanted mode. Each
    // settings change also spawns a task that empties the shared scheduler; pumping the main loop
    // lets that work run before the test types.
    explicit Watching(const QString& text = {}, AlwaysOnMode mode = AlwaysOnMode::suggest) : desk(text) {
        desk.settings.alwaysOnMode.set(mode);
        desk.settings.alwaysOn.set(true);
        test::pumpMainLoop();
    }
    test::AlwaysOnDesk desk;
};

TEST(AlwaysOnEnablement, WatchesOnlyWithBothSwitchesOffAndTrust) {
    struct Row {
        const char* name;
        bool registeredSwitches; // the stored false values removed again
        bool trusted;
        bool watching;
        const char* line;
    };
    // Each of the first two rows breaks one condition and keeps the other. Removing a stored false
    // lets the registered default show through again, which is enough to stop watching even with
    // trust. The last row shows that the registered defaults alone mean enabled and automatic.
    const Row rows[] = {
        {"switches as registered", true, true, false, "Always-on disabled"},
        {"untrusted", false, false, false, "Always-on disabled"},
        {"switches off, trusted", false, true, true, "Always-on enabled (auto)"},
    };
    for (const Row& row : rows) {
        test::AlwaysOnDesk desk(QStringLiteral("Hello"));
        if (row.registeredSwitches) {
            desk.defaults->remove(ZubExperience::enabledKey);
            desk.defaults->remove(AlwaysOnCoordinator::automaticRolloutKey);
        }
        // Capture starts after the desk is built, so the expected line has to come from the trust
        // change below and not from the set-up.
        test::LogCapture log;
        desk.setTrusted(row.trusted);
        EXPECT_EQ(desk.alwaysOn.watcher().isRunning(), row.watching) << row.name;
        EXPECT_TRUE(log.contains(focusLog, QtInfoMsg, QString::fromUtf8(row.line))) << row.name;
        // Typing and pausing then checks nothing unless watching.
        desk.type(QStringLiteral(" I has a apple. "));
        desk.pause();
        EXPECT_EQ(desk.provider->callCount(), row.watching ? 1u : 0u) << row.name;
    }
}

TEST(AlwaysOnEnablement, TheShellsTrustChangeStartsAndStopsWatching) {
    test::AlwaysOnDesk desk(QStringLiteral("Hello"));
    desk.desktop.accessibility().setTrusted(false);
    // Turning the setting on without trust must not start watching. It is setTrusted that then
    // passes the stored switches on to setEnabled, once the trust has changed.
    desk.settings.prepareShortcut.set(true);
    EXPECT_FALSE(desk.alwaysOn.watcher().isRunning());
    desk.setTrusted(true);
    EXPECT_TRUE(desk.alwaysOn.watcher().isRunning());
    desk.setTrusted(false);
    EXPECT_FALSE(desk.alwaysOn.watcher().isRunning());
}

TEST(AlwaysOnChecks, FocusingAndPausingWithoutTypingChecksNothing) {
    Watching watching(QStringLiteral("I has a apple. It are red."));
    auto& desk = watching.desk;
    // Ten seconds in all, with a click in between, and a text full of mistakes: none of it counts
    // as typing, so no pause is ever due.
    desk.wait(5.0);
    desk.desktop.userClicks();
    desk.wait(5.0);
    EXPECT_EQ(desk.provider->callCount(), 0u);
}

TEST(AlwaysOnSuggest, ACorrectionIsOfferedInThePillAndItsApplyWritesIt) {
    const test::ScopedDefaultLocale locale(QStringLiteral("sr_Latn_RS"));
    Watching watching(QStringLiteral("Dear Sam,"));
    auto& desk = watching.desk;
    desk.provider->script(Step::reply(QStringLiteral("Dear Sam, I have an apple.")));
    desk.type(QStringLiteral(" I has a apple. "));
    desk.pause();
    ASSERT_EQ(desk.provider->callCount(), 1u);
    const auto call = desk.provider->calls().at(0);
    // The blank typed after the full stop is left out of the text sent and of the undo entry
    // below, yet stays in the field after the write.
    EXPECT_EQ(call.text, QStringLiteral("Dear Sam, I has a apple."));
    EXPECT_FALSE(call.context.mayBeUnfinished);
    EXPECT_FALSE(call.context.allowsInlineActions);
    EXPECT_EQ(call.context.appBundleID, test::FixDesk::appID);
    EXPECT_EQ(call.context.localeIdentifier, QStringLiteral("sr_Latn_RS")); // script and region kept
    EXPECT_TRUE(desk.alwaysOn.pill().isVisible());
    EXPECT_EQ(desk.field->text(), QStringLiteral("Dear Sam, I has a apple. ")); // only offered
    EXPECT_EQ(desk.checkingChanges.back(), false);

    // The click only starts the write, so time is driven on until the undo entry shows that it was
    // recorded.
    desk.clickPill(FixReviewView::actionButtonName);
    desk.drive([&] { return desk.undoStore.count() == 1; }, 5s);
    EXPECT_EQ(desk.field->text(), QStringLiteral("Dear Sam, I have an apple. "));
    const auto entry = desk.undoStore.latest();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->original(), QStringLiteral("Dear Sam, I has a apple."));
    EXPECT_EQ(entry->result(), QStringLiteral("Dear Sam, I have an apple."));
    EXPECT_EQ(entry->origin(), UndoEntry::Origin::legacy);
    EXPECT_FALSE(entry->usesDiff());
    EXPECT_FALSE(desk.activity.isBusy);
}

TEST(AlwaysOnAutomatic, TheCorrectionIsWrittenWithItsUndoEntryAndAConfirmationOnlyWhenReviewed) {
    for (const bool review : {true, false}) {
        SCOPED_TRACE(review);
        Watching watching(QString(), AlwaysOnMode::auto_);
        auto& desk = watching.desk;
        desk.settings.showCorrectionReview.set(review);
        desk.provider->script(Step::reply(QStringLiteral("I have an apple.")));
        desk.type(QStringLiteral("I has a apple. "));
        // No explicit pause is needed: driving moves virtual time past the typing pause, through
        // the check and the write.
        ASSERT_TRUE(desk.drive([&] { return desk.undoStore.count() == 1; }, 5s));
        EXPECT_EQ(desk.field->text(), QStringLiteral("I have an apple. "));
        EXPECT_FALSE(desk.activity.isBusy);
        // The write's own notifications do not withdraw the confirmation.
        desk.wait(0.5);
        EXPECT_EQ(desk.alwaysOn.pill().isVisible(), review);
        if (review) {
            // On a confirmation the same button undoes the write. The undo runs in the manual
            // fix's coordinator, so the test settles that one before it reads the field.
            desk.clickPill(FixReviewView::actionButtonName);
            desk.settle();
            EXPECT_EQ(desk.field->text(), QStringLiteral("I has a apple. "));
        }
    }
}

} // namespace
} // namespace tazel
