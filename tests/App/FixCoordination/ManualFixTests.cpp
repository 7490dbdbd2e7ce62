/*
 * Fixes asked for by the user are followed from the capture of the text through the request and
 * the write to the undo entry and the closing message. The reply or error is scripted before the
 * trigger, because desk.trigger returns only when the fix has ended; field, undo store, log and
 * HUD are compared after that. A capture that fails leaves the connection unasked, and a request
 * that fails leaves the field as it was, unless the local spelling pass can answer instead. Tests
 * with a table build a fresh desk for each row, so no state passes between rows.
 */
#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/App/FixCoordination/FixDesk.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/ScopedDefaultLocale.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Trigger = FixCoordinator::Trigger;
using Step = test::FakeFixProvider::Step;
using Kind = HUDModel::State::Kind;
using Case = TextAccessError::Case;
using namespace std::chrono_literals;

const QString appLog = QStringLiteral("com.hethan.vossel.app");

// What the HUD must show at the end of a fix. The seconds are how long the message stays, which
// differs with the outcome: 1.0 for a plain success, 1.6 for nothing to fix, 2.5 for a failed
// request.
struct Expected {
    QString text;
    QString symbol;
    double seconds;
};

// Passing no expectation demands that no message was shown. The ASSERT leaves only this helper,
// not the test that called it, and keeps the lines below from reading a message that is not there.
void expectMessage(test::FixDesk& desk, const std::optional<Expected>& expected, const char* name) {
    const auto shown = desk.lastMessage();
    ASSERT_EQ(shown.has_value(), expected.has_value()) << name;
    if (!expected) {
        return;
    }
    EXPECT_EQ(shown->text, expected->text) << name;
    EXPECT_EQ(shown->symbol, expected->symbol) << name;
    EXPECT_NEAR(desk.messageSeconds(), expected->seconds, 1e-6) << name;
}

TEST(ManualFix, APlainFixIsWrittenAsADiffAndRecorded) {
    const test::ScopedDefaultLocale locale(QStringLiteral("sr_Latn_RS"));
    test::FixDesk desk(QStringLiteral("Hello wrold, how are yuo?"));
    desk.desktop.accessibility().clearCalls();
    desk.provider->script(Step::reply(QStringLiteral("Hello world, how are you?")));
    test::LogCapture log;
    desk.trigger(Trigger::fixNow);
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world, how are you?"));
    EXPECT_TRUE(desk.showedWorking());
    expectMessage(desk, Expected{QStringLiteral("Fixed"), QStringLiteral("checkmark.circle.fill"), 1.0},
                  "fixed");
    const auto entry = desk.undoStore.latest();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->original(), QStringLiteral("Hello wrold, how are yuo?"));
    EXPECT_EQ(entry->result(), QStringLiteral("Hello world, how are you?"));
    // The fix is written in hunks, yet the entry holds the whole text before and after: usesDiff
    // tells how undo will reverse it, not how it was written.
    EXPECT_FALSE(entry->usesDiff());
    EXPECT_EQ(entry->origin(), UndoEntry::Origin::legacy);
    EXPECT_TRUE(
        log.contains(appLog, QtInfoMsg, u"Captured 25 chars via ax from com.apple.TextEdit selection=false"));
    EXPECT_TRUE(log.anyMessageContains(u"validated="));
    EXPECT_TRUE(log.anyMessageContains(u"written="));
    // The context of a plain fix.
    const FixContext context = desk.provider->calls().at(0).context;
    EXPECT_EQ(context.appBundleID, test::FixDesk::appID);
    EXPECT_FALSE(context.mayBeUnfinished);
    EXPECT_EQ(context.writingMode, std::nullopt);
    EXPECT_EQ(context.localeIdentifier, QStringLiteral("sr_Latn_RS")); // script and region kept
}

// The field holds no misspelling, so no failure of the connection is answered by the local
// spelling pass instead.
TEST(ManualFix, OutcomesAndFailuresEndWithTheirMessageAndWriteNothing) {
    struct Row {
        const char* name;
        std::optional<ActionChoice> choice;
        Step step;
        std::optional<Expected> message;
        const char* log; // a line that must have been logged, or none
        int apiKeyRequests;
    };
    // A refusal is worded by what was asked: with an action it is a request that could not be
    // completed, without one a fix. The late reply comes after 11 s, past the time a fix is given,
    // and differs from the field, so that writing it would show. A missing key brings no message
    // but one request for the key.
    const Row rows[] = {
        {"unchanged", std::nullopt, Step::reply(QStringLiteral("Hello there")),
         Expected{QStringLiteral("Nothing to fix"), QStringLiteral("checkmark"), 1.6}, nullptr, 0},
        {"refused with an action", ActionChoice::shorter(), Step::fail(ProviderError::refused()),
         Expected{QStringLiteral("Couldn't complete this request"), QStringLiteral("hand.raised"), 1.6},
         nullptr, 0},
        {"refused plain fix", std::nullopt, Step::fail(ProviderError::refused()),
         Expected{QStringLiteral("Couldn't fix this one"), QStringLiteral("hand.raised"), 1.6}, nullptr, 0},
        {"timed out", std::nullopt, Step::after(11, QStringLiteral("Hello, there")),
         Expected{QStringLiteral("Timed out. Text left unchanged."), QStringLiteral("clock"), 1.6},
         "Fix timed out", 0},
        {"missing key", std::nullopt, Step::fail(ProviderError::missingAPIKey()), std::nullopt, nullptr, 1},
        {"other error", std::nullopt, Step::fail(ProviderError::http(500)),
         Expected{ProviderError::http(500).errorDescription(), QStringLiteral("exclamationmark.triangle"),
                  2.5},
         "Fix failed: ", 0},
    };
    for (const auto& row : rows) {
        test::FixDesk desk(QStringLiteral("Hello there"));
        desk.provider->script(row.step);
        test::LogCapture log;
        desk.trigger(Trigger::fixNow, row.choice);
        EXPECT_EQ(desk.field->text(), QStringLiteral("Hello there")) << row.name;
        EXPECT_EQ(desk.undoStore.count(), 0) << row.name;
        EXPECT_EQ(desk.apiKeyRequests, row.apiKeyRequests) << row.name;
        EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false})) << row.name;
        if (row.log) {
            EXPECT_TRUE(log.anyMessageContains(QString::fromUtf8(row.log))) << row.name;
        }
        // The latency line is logged for each of these endings, but "written=" belongs to a fix
        // that reached the field, so it must be absent here.
        EXPECT_TRUE(log.anyMessageContains(u"Fix latency id=")) << row.name;
        EXPECT_FALSE(log.anyMessageContains(u"written=")) << row.name;
        expectMessage(desk, row.message, row.name);
        if (!row.message) {
            // Where no message takes its place, the working state must still go away within a
            // second.
            EXPECT_TRUE(desk.drive([&] { return desk.hud.model().state.value().kind == Kind::hidden; }, 1s))
                << row.name;
        }
    }
}

TEST(ManualFix, OfflineTheLocalSpellingPassIsWrittenAndSaysSo) {
    test::FixDesk desk(QStringLiteral("Hello wrold"));
    desk.provider->script(Step::fail(BetaError(BetaError::offline)));
    desk.trigger(Trigger::fixNow);
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
    expectMessage(desk,
                  Expected{QStringLiteral("Fixed spelling. Grammar check unavailable offline."),
                           QStringLiteral("wifi.slash"), 2.2},
                  "offline");
    EXPECT_EQ(desk.undoStore.count(), 1);
}

// With the local tools as the connection, the spelling pass is what was asked for: it says what
// it did, a text it leaves alone needs nothing, and an action they cannot do names what it needs.
TEST(ManualFix, TheLocalToolsSayWhatTheyDid) {
    // The same string goes into the error and into the expected message: the error's own wording
    // must reach the user unchanged.
    const QString improveNeeds = QStringLiteral("Improve needs an AI connection. Add a key.");
    const struct {
        const char* name;
        QString text;
        std::optional<ActionChoice> choice;
        QString written;
        Expected message;
    } rows[] = {
        {"misspelt", QStringLiteral("Hello wrold"), std::nullopt, QStringLiteral("Hello world"),
         Expected{QStringLiteral("Fixed spelling"), QStringLiteral("checkmark.circle.fill"), 1.0}},
        {"correct", QStringLiteral("The weather is nice today."), std::nullopt,
         QStringLiteral("The weather is nice today."),
         Expected{QStringLiteral("Nothing to fix"), QStringLiteral("checkmark"), 1.6}},
        {"improve", QStringLiteral("Hello wrold"), ActionChoice::clearer(), QStringLiteral("Hello wrold"),
         Expected{improveNeeds, QStringLiteral("exclamationmark.triangle"), 2.5}},
    };
    for (const auto& row : rows) {
        test::FixDesk desk(row.text);
        desk.settings.providerChoice.set(ProviderChoice::local);
        // The connection fails whenever it is asked, so "Hello world" can only come from the
        // spelling pass. For a plain fix that pass answers in place of the error; it cannot do an
        // action such as clearer, so there the error is shown and the text stays as it was.
        desk.provider->setDefault(Step::fail(ProviderError::needsModel(improveNeeds)));
        desk.trigger(Trigger::fixNow, row.choice);
        EXPECT_EQ(desk.field->text(), row.written) << row.name;
        expectMessage(desk, row.message, row.name);
    }
}

// These rows stop at the capture, before the connection is asked, so the call count stays 0. A
// field of three spaces counts as empty. None of the three leads to onboarding.
TEST(ManualFix, TextAccessFailuresOfTheCapture) {
    struct Row {
        const char* name;
        std::function<void(test::FixDesk&)> arrange;
        std::optional<Expected> message;
        int onboarding;
    };
    const Row rows[] = {
        {"empty field", [](test::FixDesk& d) { d.field->setText(QStringLiteral("   ")); },
         Expected{QStringLiteral("Nothing to fix"), QStringLiteral("checkmark"), 1.6}, 0},
        {"password field", [](test::FixDesk& d) { d.field->setSecure(true); },
         Expected{QStringLiteral("Password fields are off limits"), QStringLiteral("lock"), 1.6}, 0},
        {"switched off", [](test::FixDesk& d) { d.policies.setEnabled(false, test::FixDesk::appID); },
         Expected{TextAccessError::disabledForApp(QStringLiteral("TextEdit")).errorDescription(),
                  QStringLiteral("exclamationmark.triangle"), 2.2},
         0},
    };
    for (const auto& row : rows) {
        test::FixDesk desk(QStringLiteral("Hello wrold"));
        row.arrange(desk);
        desk.trigger(Trigger::fixNow);
        EXPECT_EQ(desk.provider->callCount(), 0u) << row.name;
        EXPECT_EQ(desk.onboardingRequests, row.onboarding) << row.name;
        expectMessage(desk, row.message, row.name);
    }
}

// The first row replaces the whole text because an action was chosen, the second because the text
// travels through the clipboard. The message follows the action and not the route: the plain fix
// still says "Fixed".
TEST(ManualFix, AWholeReplacementForActionsAndTheClipboard) {
    struct Row {
        const char* name;
        std::optional<ActionChoice> choice;
        bool clipboard;
        QString message;
    };
    const Row rows[] = {
        {"rewrite", ActionChoice::clearer(), false,
         InlineAction::rewrite(RewriteInstruction::clearer(), QString()).completionMessage()},
        {"plain fix through the clipboard", std::nullopt, true, QStringLiteral("Fixed")},
    };
    for (const auto& row : rows) {
        test::FixDesk desk(QStringLiteral("Hello wrold"));
        if (row.clipboard) {
            desk.policies.set(AppPolicy::pasteboard, test::FixDesk::appID);
        }
        desk.provider->script(Step::reply(QStringLiteral("Hello, world!")));
        desk.trigger(Trigger::fixNow, row.choice);
        EXPECT_EQ(desk.field->text(), QStringLiteral("Hello, world!")) << row.name;
        ASSERT_TRUE(desk.lastMessage()) << row.name;
        EXPECT_EQ(desk.lastMessage()->text, row.message) << row.name;
        const auto entry = desk.undoStore.latest();
        ASSERT_TRUE(entry) << row.name;
        // The capture kept in the entry tells by which route the text was read, which shows that
        // the policy set above took effect.
        EXPECT_EQ(entry->capture().path, row.clipboard ? TextPath::pasteboard : TextPath::ax) << row.name;
        EXPECT_EQ(entry->result(), QStringLiteral("Hello, world!")) << row.name;
    }
}

// The reply differs from the field only inside the link, exampel against example. That hunk is
// dropped, which leaves nothing to write, and the message says so instead of "Nothing to fix",
// since the connection did propose a change.
TEST(ManualFix, ADiffThatOnlyTouchesLinksWritesNothing) {
    test::FixDesk desk(QStringLiteral("Read https://exampel.com/a today"));
    desk.provider->script(Step::reply(QStringLiteral("Read https://example.com/a today")));
    desk.trigger(Trigger::fixNow);
    EXPECT_EQ(desk.field->text(), QStringLiteral("Read https://exampel.com/a today"));
    EXPECT_EQ(desk.undoStore.count(), 0);
    expectMessage(desk,
                  Expected{QStringLiteral("Only links or mentions differed; left as is"),
                           QStringLiteral("checkmark"), 1.6},
                  "links");
}

// The reply holds two corrections, wrold to would and cofee to coffee. The one nearer the end is
// written first, so the offset of the earlier one stays right although the text grows by a letter.
// The user's edit is noticed before the second is written, and wrold stays.
TEST(ManualFix, ADiffStoppedByTheUserKeepsWhatItWroteAndSaysSo) {
    test::FixDesk desk(QStringLiteral("Dear Sam, I wrold like a cofee."));
    desk.app->quirks.valueUpdateDelay = 0.05; // each word takes a moment to land
    desk.provider->script(Step::reply(QStringLiteral("Dear Sam, I would like a coffee.")));
    // While "coffee" is being confirmed, the user changes the first letter.
    desk.desktop.schedule(0.06, [&] { desk.field->replace({0, 1}, QStringLiteral("d"), true); });
    desk.trigger(Trigger::fixNow);
    EXPECT_EQ(desk.field->text(), QStringLiteral("dear Sam, I wrold like a coffee."));
    expectMessage(desk,
                  Expected{QStringLiteral("Applied some corrections; stopped when the field changed."),
                           QStringLiteral("checkmark"), 2.2},
                  "partial");
    const auto entry = desk.undoStore.latest();
    ASSERT_TRUE(entry);
    // The recorded result is what the fix itself left behind: coffee is corrected, wrold is not,
    // and the capital D is kept, as the small d is the user's doing.
    EXPECT_EQ(entry->result(), QStringLiteral("Dear Sam, I wrold like a coffee."));
}

// The answer replaces only the command and its question; the caret stays where it was.
TEST(ManualFix, AnAskCommandIsAnsweredInPlace) {
    test::FixDesk desk(QStringLiteral("Plan for Friday: @ask what is the capital of France"));
    // The command starts at offset 17, so a caret at 4 lies before the replaced part and has no
    // reason to move.
    desk.field->setSelection({4, 0});
    desk.provider->script(Step::reply(QStringLiteral("Paris")));
    desk.trigger(Trigger::defaultAction);
    EXPECT_EQ(desk.provider->calls().at(0).text, QStringLiteral("what is the capital of France"));
    EXPECT_EQ(desk.field->text(), QStringLiteral("Plan for Friday: Paris"));
    EXPECT_EQ(desk.field->selection(), (TextRange{4, 0}));
    const auto entry = desk.undoStore.latest();
    ASSERT_TRUE(entry);
    // Only the replaced part is recorded, not the whole field, so undo has to put the command back
    // at its place after "Plan for Friday: ".
    EXPECT_EQ(entry->original(), QStringLiteral("@ask what is the capital of France"));
    EXPECT_EQ(entry->result(), QStringLiteral("Paris"));
    EXPECT_EQ(desk.lastMessage()->text, InlineAction::ask(QString()).completionMessage());
    desk.undo();
    EXPECT_EQ(desk.field->text(), QStringLiteral("Plan for Friday: @ask what is the capital of France"));
}

TEST(ManualFix, TheCodeChoiceOnASelection) {
    struct Row {
        const char* name;
        QString field;
        TextRange selection;
        bool clipboard;
        bool requested;
        QString after;
        QString message;
    };
    const QString twice = QStringLiteral("let x = 1;\nlet x = 1;");
    const QString once = QStringLiteral("Notes\nmake the value larger\nEnd");
    // In the first text the second line starts at 11, after 10 characters and a line break, so
    // {11, 10} selects one of two equal lines. In the other, {6, 21} selects the middle line,
    // after "Notes" and its break. Only the row that finds its selection once, without the
    // clipboard, is sent to the connection; the last row has the same selection but fails because
    // of its route.
    const Row rows[] = {
        {"found twice", twice, {11, 10}, false, false, twice, QStringLiteral("Code left unchanged")},
        {"found once",
         once,
         {6, 21},
         false,
         true,
         QStringLiteral("Notes\nmake the variable larger\nEnd"),
         InlineAction::rewrite(RewriteInstruction::technical(), QString()).completionMessage()},
        {"through the clipboard",
         once,
         {6, 21},
         true,
         false,
         once,
         TextAccessError(Case::unsupportedTextLayout).errorDescription()},
    };
    for (const auto& row : rows) {
        test::FixDesk desk(row.field);
        desk.field->setSelection(row.selection);
        if (row.clipboard) {
            desk.policies.set(AppPolicy::pasteboard, test::FixDesk::appID);
        }
        // Scripted also for the rows that must not ask: if one did, this reply could show up in
        // its field.
        desk.provider->script(Step::reply(QStringLiteral("make the variable larger")));
        desk.trigger(Trigger::fixNow, ActionChoice::code());
        EXPECT_EQ(desk.provider->callCount(), row.requested ? 1u : 0u) << row.name;
        EXPECT_EQ(desk.field->text(), row.after) << row.name;
        ASSERT_TRUE(desk.lastMessage()) << row.name;
        EXPECT_EQ(desk.lastMessage()->text, row.message) << row.name;
        if (row.requested) {
            const auto entry = desk.undoStore.latest();
            ASSERT_TRUE(entry) << row.name;
            // The code choice records an entry that is reversed hunk by hunk, as the code writing
            // mode does.
            EXPECT_TRUE(entry->usesDiff()) << row.name;
        }
    }
}

TEST(ManualFix, ASelectionWhosePlaceIsUnknownIsNeverDiffedAtTheFieldsStart) {
    // The editor reports the selected text but not its range. Diffed from offset 0, the fix would
    // correct the same words at the field's start; the whole replacement finds that the field no
    // longer reads the selection alone and writes nothing.
    test::FixDesk desk(QStringLiteral("teh cat and teh dog"));
    // Offset 12 is the second "teh", and 7 characters take in "dog". Counted from 0 instead, the
    // correction of the first three letters would land on the "teh" before "cat".
    desk.field->setSelection({12, 7});
    desk.field->setReportsSelection(false);
    desk.provider->script(Step::reply(QStringLiteral("the dog")));
    desk.trigger(Trigger::fixNow);
    EXPECT_EQ(desk.provider->calls().at(0).text, QStringLiteral("teh dog"));
    EXPECT_EQ(desk.field->text(), QStringLiteral("teh cat and teh dog"));
    EXPECT_EQ(desk.lastMessage()->text, TextAccessError(Case::textChanged).errorDescription());
    EXPECT_EQ(desk.undoStore.count(), 0);
}

// A language counts as used only when the translation comes through: Spanish then moves in front
// of French and German, whereas a refusal leaves the list in its old order.
TEST(ManualFix, ATranslationMovesItsLanguageFirstUnlessRefused) {
    for (const bool refused : {false, true}) {
        test::FixDesk desk(QStringLiteral("Good morning"));
        desk.settings.recentTranslationLanguages.set({QStringLiteral("French"), QStringLiteral("German")});
        desk.provider->script(refused ? Step::fail(ProviderError::refused())
                                      : Step::reply(QStringLiteral("Buenos días")));
        desk.trigger(Trigger::fixNow, ActionChoice::translate(QStringLiteral("Spanish")));
        const QStringList expected =
            refused ? QStringList{"French", "German"} : QStringList{"Spanish", "French", "German"};
        EXPECT_EQ(desk.settings.recentTranslationLanguages.value(), expected) << refused;
    }
}

TEST(ManualFix, WithTheHUDOffNothingIsShownButTheFixIsRecorded) {
    test::FixDesk desk(QStringLiteral("Hello wrold"));
    desk.settings.showHUD.set(false);
    desk.provider->script(Step::reply(QStringLiteral("Hello world")));
    test::LogCapture log;
    desk.trigger(Trigger::fixNow);
    EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
    // Either no state was recorded at all or none of them is a message; both count as silent. The
    // undo entry and the log line do not depend on the HUD.
    EXPECT_TRUE(desk.hudStates.empty() || desk.lastMessage() == std::nullopt);
    EXPECT_FALSE(desk.showedWorking());
    EXPECT_EQ(desk.undoStore.count(), 1);
    EXPECT_TRUE(log.anyMessageContains(u"Captured 11 chars"));
}

TEST(ManualFix, WithoutACaretNoWorkingStateIsShown) {
    test::FixDesk desk(QStringLiteral("Hello wrold"));
    // Acts as an editor that cannot tell where its text lies on the screen. Without that place the
    // working state is left out, but the closing message is still shown.
    desk.field->setBoundsProvider([](TextRange) { return std::nullopt; });
    desk.provider->script(Step::reply(QStringLiteral("Hello world")));
    desk.trigger(Trigger::fixNow);
    EXPECT_FALSE(desk.showedWorking());
    EXPECT_EQ(desk.lastMessage()->text, QStringLiteral("Fixed"));
}

} // namespace
} // namespace tazel
