/*
 * Drives the always-on checks and the shortcut's preparation through a simulated desktop: keys go
 * into a field, a pause follows, and the provider's calls, the pill, the HUD states and the
 * field's text show what came of it. Typing alone sends nothing in these tests; the desk's pauses
 * and waits move the work on, so expectations come after them. A reply is either set up before the
 * pause that asks for it or, after typeAndHoldTheCheck, kept back until release, which lets a test
 * act while a check is running.
 */
#include "TazelKit/Engine/Fix/ProviderError.h"
#include "tests/App/AlwaysOn/AlwaysOnDesk.h"
#include "tests/Common/LogCapture.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Step = test::FakeFixProvider::Step;
using Kind = HUDModel::State::Kind;
using Trigger = FixCoordinator::Trigger;
using namespace std::chrono_literals;

const QString focusLog = QStringLiteral("com.hethan.vossel.focus");

// Only the prepare-shortcut behaviour: the field's text before the key, where the caret stands, and
// the key typed there.
struct Preparing {
    // Without a caret argument the caret goes to the end of the text. Notifications are delivered
    // and the main loop pumped here, so that the caret move is dealt with before the test types
    // its key.
    Preparing(const QString& text, std::optional<qsizetype> caret = std::nullopt) : desk(text) {
        desk.settings.prepareShortcut.set(true);
        // With always-on off, a provider call can only come from the preparation.
        desk.settings.alwaysOn.set(false);
        desk.field->setSelection(TextRange{caret.value_or(text.size()), 0});
        desk.desktop.deliverNotifications();
        test::pumpMainLoop();
    }
    test::AlwaysOnDesk desk;
};

TEST(AlwaysOnPreparation, OnlyAShortFieldWithTheCaretAtItsEndAndNoCommandIsPrepared) {
    struct Row {
        const char* name;
        QString text;
        std::optional<qsizetype> caret;
        bool made;
    };
    // The typed d counts: abc becomes 4 units, one short of the least length, and 799 letters
    // become 800, the greatest length prepared. With the caret at 11 only blanks follow it, which
    // still counts as the end of the text; at 5 a word follows.
    const Row rows[] = {
        {"4 units", QStringLiteral("abc"), std::nullopt, false},
        {"5 units", QStringLiteral("ab c"), std::nullopt, true},
        {"800 units", QString(799, QLatin1Char('a')), std::nullopt, true},
        {"801 units", QString(800, QLatin1Char('a')), std::nullopt, false},
        {"trailing blanks", QStringLiteral("Hello there \n "), 11, true},
        {"text after the caret", QStringLiteral("Hello there"), 5, false},
        {"inline command", QStringLiteral("@ask what is the capital of Peru"), std::nullopt, false},
    };
    for (const Row& row : rows) {
        Preparing preparing(row.text, row.caret);
        auto& desk = preparing.desk;
        desk.type(QStringLiteral("d"));
        desk.pause();
        ASSERT_EQ(desk.provider->callCount(), row.made ? 1u : 0u) << row.name;
        if (row.made) {
            const FixContext context = desk.provider->calls().at(0).context;
            // The prepared text has no closing full stop, yet it is not marked as unfinished,
            // unlike an always-on check after a long pause.
            EXPECT_FALSE(context.mayBeUnfinished) << row.name;
            EXPECT_EQ(context.appBundleID, test::FixDesk::appID) << row.name;
        }
        // The prepared answer itself holds an update back, so a row that made no call must not
        // block one.
        EXPECT_EQ(desk.alwaysOn.hasUpdateBlockingWork(), row.made) << row.name;
    }
}

TEST(AlwaysOnPreparation, TheShortcutFindsThePreparedAnswerAndAnUpdateWaitsForTheNextKey) {
    Preparing preparing(QStringLiteral("I has a apple"));
    auto& desk = preparing.desk;
    desk.provider->script(Step::reply(QStringLiteral("I have an apple.")));
    desk.type(QStringLiteral("."));
    desk.pause();
    ASSERT_EQ(desk.provider->callCount(), 1u);
    // The preparation has finished; an idle restart still waits.
    EXPECT_FALSE(desk.alwaysOn.isRequesting());
    EXPECT_TRUE(desk.alwaysOn.hasUpdateBlockingWork());

    // The shortcut uses the answer that is already there: the text changes while the call count
    // stays at 1.
    desk.trigger(Trigger::defaultAction);
    EXPECT_EQ(desk.field->text(), QStringLiteral("I have an apple."));
    EXPECT_EQ(desk.provider->callCount(), 1u);
    // Using the answer does not end the block; the next key typed does.
    EXPECT_TRUE(desk.alwaysOn.hasUpdateBlockingWork());
    desk.desktop.userTypes(QStringLiteral(" "));
    test::pumpMainLoop();
    EXPECT_FALSE(desk.alwaysOn.hasUpdateBlockingWork());
}

TEST(AlwaysOnChecks, AnUnfinishedSentenceWaitsForTheLongPause) {
    test::AlwaysOnDesk desk;
    desk.settings.alwaysOnMode.set(AlwaysOnMode::suggest);
    desk.type(QStringLiteral("I has a apple"));
    // No sentence end stands before the caret, so the short pause sends nothing. The long one
    // sends the text and marks it as possibly unfinished.
    desk.pause();
    EXPECT_EQ(desk.provider->callCount(), 0u);
    desk.longPause();
    ASSERT_EQ(desk.provider->callCount(), 1u);
    EXPECT_EQ(desk.provider->calls().at(0).text, QStringLiteral("I has a apple"));
    EXPECT_TRUE(desk.provider->calls().at(0).context.mayBeUnfinished);
}

TEST(AlwaysOnChecks, ALongUncheckedStretchIsCheckedInPartsOneAfterTheOther) {
    QString text;
    // The sentence has 41 units with its blank, so the loop stops at 25 sentences or 1025 units,
    // more than one check of at most 800 can take and less than two.
    while (text.size() < 1000) {
        text += QStringLiteral("This is one more sentence of the letter. ");
    }
    test::AlwaysOnDesk desk(text);
    desk.provider->setDefault(Step::echoed());
    desk.type(QStringLiteral("Ok."));
    desk.pause();
    ASSERT_EQ(desk.provider->callCount(), 2u);
    const auto calls = desk.provider->calls();
    EXPECT_LE(calls[0].text.size(), 800);
    EXPECT_TRUE(desk.field->text().startsWith(calls[0].text));
    // The second part may stop before the short Ok. or include it; either way nothing else may be
    // left unchecked at the end.
    EXPECT_TRUE(desk.field->text().endsWith(calls[1].text + QStringLiteral("Ok.")) ||
                desk.field->text().endsWith(calls[1].text));
    // The second part must begin at or after the end of the first, so no text is sent twice.
    EXPECT_GT(desk.field->text().indexOf(calls[1].text), calls[0].text.size() - 1);
}

TEST(AlwaysOnChecks, ARejectedReplyIsNotAskedForAgain) {
    test::AlwaysOnDesk desk;
    desk.settings.alwaysOnMode.set(AlwaysOnMode::suggest);
    test::LogCapture log;
    desk.type(QStringLiteral("I has a apple. "));
    desk.pause(); // the fake's empty reply is rejected by the engine
    ASSERT_EQ(desk.provider->callCount(), 1u);
    EXPECT_TRUE(log.anyMessageContains(u"Always-on check failed: "));
    // Deleting the blank and typing it again brings back the very text that was rejected. The new
    // pause must remember that and make no second call.
    desk.desktop.userPressesKey(SimulatedKey::deleteKey);
    desk.type(QStringLiteral(" "));
    desk.pause();
    EXPECT_EQ(desk.provider->callCount(), 1u);
    EXPECT_FALSE(desk.alwaysOn.pill().isVisible());
}

TEST(AlwaysOnChecks, ARejectedKeyTurnsAlwaysOnOffOnceUnlessTheCheckWentStale) {
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale);
        test::AlwaysOnDesk desk;
        ASSERT_TRUE(desk.typeAndHoldTheCheck(QStringLiteral("I has a apple. ")));
        test::LogCapture log;
        // Moving the caret while the check is held makes it stale, so the 401 that arrives
        // afterwards must change no setting, show no message and log nothing.
        if (stale) {
            desk.desktop.userPressesKey(SimulatedKey::leftArrow);
            test::pumpMainLoop();
        }
        desk.provider->releaseThrowing(std::make_exception_ptr(ProviderError::http(401)));
        desk.settleChecks();
        desk.wait(1.0);
        // The flag doubles as the expected value: always-on stays on for a stale check and goes
        // off for a live one.
        EXPECT_EQ(desk.settings.alwaysOn.value(), stale);
        const auto messages =
            std::count_if(desk.hudStates.begin(), desk.hudStates.end(), [](const auto& state) {
                return state.kind == Kind::message &&
                       state.text == QStringLiteral("API key rejected. Always-on turned off.");
            });
        EXPECT_EQ(messages, stale ? 0 : 1);
        EXPECT_EQ(log.anyMessageContains(u"Always-on check failed: "), !stale);
        if (!stale) {
            EXPECT_EQ(desk.lastMessage()->symbol, QStringLiteral("key.slash"));
        }
    }
}

// The editor here posts no value notifications, so typing does not read as navigation and a
// running check survives it.
struct QuietEditor : test::AlwaysOnDesk {
    QuietEditor() {
        app->quirks.postsNoValueNotifications = true;
        settings.alwaysOnMode.set(AlwaysOnMode::suggest);
    }
};

TEST(AlwaysOnChecks, PausesDuringACheckAreHandledAtItsEndTheNewestWinning) {
    QuietEditor desk;
    ASSERT_TRUE(desk.typeAndHoldTheCheck(QStringLiteral("I has a apple. ")));
    desk.type(QStringLiteral("And then"));
    desk.wait(1.0); // the second pause, short: recorded
    desk.wait(3.0); // the third, long: replaces it
    // Only one check runs at a time: both pauses have passed and the held call is still the only
    // one.
    EXPECT_EQ(desk.provider->callCount(), 1u);
    // Set before the release, because the recorded pause starts its check as soon as the first one
    // ends.
    desk.provider->setDefault(Step::echoed());
    desk.provider->release(QStringLiteral("I have an apple."));
    desk.settleChecks();
    // The first check's correction is offered; the long pause then checks the unfinished rest.
    EXPECT_TRUE(desk.alwaysOn.pill().isVisible());
    ASSERT_EQ(desk.provider->callCount(), 2u);
    // The unfinished mark shows that the long pause won; a short pause would not have sent text
    // without a sentence end.
    EXPECT_TRUE(desk.provider->calls().at(1).context.mayBeUnfinished);
    EXPECT_TRUE(desk.provider->calls().at(1).text.endsWith(QStringLiteral("And then")));
}

TEST(AlwaysOnSuggest, ACorrectionArrivingWhileTheUserTypesWaitsForTheNextPause) {
    QuietEditor desk;
    ASSERT_TRUE(desk.typeAndHoldTheCheck(QStringLiteral("I has a apple. ")));
    desk.type(QStringLiteral("It"));
    desk.provider->release(QStringLiteral("I have an apple."));
    // Waits only until the check has ended, not for a typing pause, so the correction is there but
    // may not be shown yet.
    desk.drive([&] { return !desk.alwaysOn.isChecking(); }, 1s);
    EXPECT_FALSE(desk.alwaysOn.pill().isVisible());
    // A correction that is held back counts as work an update would lose.
    EXPECT_TRUE(desk.alwaysOn.hasUpdateBlockingWork());
    desk.pause();
    EXPECT_TRUE(desk.alwaysOn.pill().isVisible());
    // The pause shows the held correction and does not ask the provider again.
    EXPECT_EQ(desk.provider->callCount(), 1u);
    desk.clickPill(FixReviewView::actionButtonName);
    desk.settleChecks();
    // Only the checked sentence is replaced; the letters typed while the check was running stay
    // behind it.
    EXPECT_EQ(desk.field->text(), QStringLiteral("I have an apple. It"));
}

TEST(AlwaysOnSuggest, ArrowsWithdrawThePillAndTheEarlyStatus) {
    test::AlwaysOnDesk desk;
    desk.settings.alwaysOnMode.set(AlwaysOnMode::suggest);
    desk.settings.showEarlyTypingStatus.set(true);
    desk.provider->script(Step::reply(QStringLiteral("I have an apple.")));
    desk.type(QStringLiteral("I has a apple. "));
    desk.wait(0.2);
    EXPECT_EQ(desk.alwaysOn.earlyStatus().model().state.value(),
              HUDModel::State::working(QStringLiteral("Getting ready\u2026")));
    desk.desktop.userPressesKey(SimulatedKey::leftArrow);
    desk.wait(0.2); // its fade
    EXPECT_EQ(desk.alwaysOn.earlyStatus().model().state.value().kind, Kind::hidden);

    // The caret goes back to the end, and a letter typed and deleted leaves the text as it was.
    // That is typing again after the arrows, so the next pause runs the check and uses the
    // scripted reply.
    desk.desktop.userPressesKey(SimulatedKey::rightArrow);
    desk.type(QStringLiteral("x"));
    desk.desktop.userPressesKey(SimulatedKey::deleteKey);
    desk.pause();
    ASSERT_TRUE(desk.alwaysOn.pill().isVisible());
    desk.desktop.userPressesKey(SimulatedKey::leftArrow);
    // No fade is waited for here: the pill must be gone once the key has been handled.
    test::pumpMainLoop();
    EXPECT_FALSE(desk.alwaysOn.pill().isVisible());
}

TEST(AlwaysOnChecks, ASettingChangeEmptiesTheCacheAndStartsAgainAtTheTextsStart) {
    test::AlwaysOnDesk desk;
    desk.provider->setDefault(Step::echoed());
    desk.type(QStringLiteral("One fine day. "));
    desk.pause();
    desk.type(QStringLiteral("Two fine days. "));
    desk.pause();
    ASSERT_EQ(desk.provider->callCount(), 2u);
    // The first sentence was found clean, so only the text after it is sent.
    EXPECT_EQ(desk.provider->calls().at(1).text, QStringLiteral("Two fine days."));
    // Instructions affect what the provider answers, so earlier clean results no longer hold. The
    // next check therefore sends all three sentences, not just the last one.
    desk.settings.customInstructions.set(QStringLiteral("Keep it short"));
    desk.type(QStringLiteral("Three. "));
    desk.pause();
    ASSERT_EQ(desk.provider->callCount(), 3u);
    EXPECT_EQ(desk.provider->calls().at(2).text, QStringLiteral("One fine day. Two fine days. Three."));
}

TEST(AlwaysOnChecks, AnEditBeforeTheCleanMarkRechecksFromItsParagraph) {
    test::AlwaysOnDesk desk(QStringLiteral("Dear Sam,\n"));
    desk.provider->setDefault(Step::echoed());
    desk.type(QStringLiteral("One fine day. "));
    desk.pause();
    desk.type(QStringLiteral("Two fine days. "));
    desk.pause();
    ASSERT_EQ(desk.provider->callCount(), 2u);
    // The user goes back and changes the first sentence.
    desk.field->setText(QStringLiteral("Dear Sam,\nOne good day. Two fine days. "));
    // The caret is put back at the end so that the next typing follows the whole text and not the
    // place of the edit.
    desk.putCaretAtEnd();
    test::LogCapture log;
    desk.type(QStringLiteral("Ok. "));
    desk.pause();
    EXPECT_TRUE(
        log.contains(focusLog, QtDebugMsg, u"Checked text edited; rechecking from paragraph start 10"));
    ASSERT_EQ(desk.provider->callCount(), 3u);
    // Dear Sam, and its line break take 10 units, so the paragraph starts at 10. The greeting is
    // not sent again, but the second sentence is, although it did not change.
    EXPECT_EQ(desk.provider->calls().at(2).text, QStringLiteral("One good day. Two fine days. Ok."));
}

TEST(AlwaysOnChecks, PasswordFieldsAreNeverRead) {
    test::AlwaysOnDesk desk;
    desk.settings.showEarlyTypingStatus.set(true);
    auto secret = desk.app->addFocusedTextField(QString(), QStringLiteral("AXTextField"));
    secret->setSecure(true);
    secret->setLayout(QPointF(100, 300), 7, 16);
    desk.wait(1.0);
    // Clears what was recorded while the field took focus, so the count at the end covers only
    // reads made during and after the typing.
    desk.desktop.accessibility().clearCalls();
    desk.type(QStringLiteral("hunter2. Secret one. "));
    desk.pause();
    desk.longPause();
    EXPECT_EQ(desk.provider->callCount(), 0u);
    EXPECT_FALSE(std::any_of(desk.hudStates.begin(), desk.hudStates.end(),
                             [](const auto& state) { return state.kind == Kind::working; }));
    EXPECT_EQ(desk.alwaysOn.earlyStatus().model().state.value().kind, Kind::hidden);
    // It is not enough that nothing is sent: the field's value must not even be read.
    EXPECT_EQ(desk.desktop.accessibility().count(SimulatedAccessibility::Call::Kind::read,
                                                 QStringLiteral("AXValue")),
              0);
}

TEST(AlwaysOnChecks, AFieldGoneBeforeDeliveryShowsAndWritesNothing) {
    test::AlwaysOnDesk desk;
    auto other = desk.desktop.addApp(QStringLiteral("com.example.notes"), QStringLiteral("Notes"));
    other->addFocusedTextField(QStringLiteral("Elsewhere"));
    ASSERT_TRUE(desk.typeAndHoldTheCheck(QStringLiteral("I has a apple. ")));
    // Another app comes to the front while the check is held, so its answer arrives when the
    // checked field is no longer the focused one.
    desk.desktop.activate(other);
    desk.desktop.deliverNotifications();
    test::pumpMainLoop();
    desk.provider->release(QStringLiteral("I have an apple."));
    desk.settleChecks();
    desk.wait(1.0);
    EXPECT_FALSE(desk.alwaysOn.pill().isVisible());
    EXPECT_EQ(desk.field->text(), QStringLiteral("I has a apple. "));
    // An empty undo store confirms that no change was recorded, besides the field's text being as
    // typed.
    EXPECT_EQ(desk.undoStore.count(), 0);
}

} // namespace
} // namespace tazel
