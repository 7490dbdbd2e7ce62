/*
 * Checks when automatic edits are decided, written, skipped or cancelled, by driving
 * ZubAutomaticCoordinator on a simulated desktop and clock. A test scripts the decision, lets the
 * desk report a typing pause, then reads the field, the log, the HUD history and the undo store.
 * The coordinator's watcher starts a pass, the engine decides, and the rollout's ceiling settles
 * whether the edit is written or only logged. After a write, an undo watcher looks for the user
 * taking it back, which lowers that app's ceiling. Counting classifications shows whether a pass
 * reached the decision service at all.
 */
#include "App/InstructionPanel/ZubAutomaticCoordinator.h"

#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Providers/ProviderChoice.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "tests/App/InstructionPanel/ZubDesk.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tazel {
namespace {

using namespace std::chrono_literals;
using test::ZubDesk;

const QString misspelt = QStringLiteral("teh cat sat on a mat");
const QString corrected = QStringLiteral("the cat sat on a mat");

// Searches the whole HUD history, so a "Checking…" state counts even when a later state has
// replaced it.
bool showedChecking(const ZubDesk& desk) {
    return std::any_of(desk.hudStates.begin(), desk.hudStates.end(), [](const HUDModel::State& state) {
        return state.kind == HUDModel::State::Kind::working && state.text == QStringLiteral("Checking\u2026");
    });
}

// Whether the HUD is hidden once its fade has run.
bool hidesSoon(ZubDesk& desk) {
    // Nothing ends this drive early, so the full 300 ms pass before the HUD is read.
    desk.driveAutomatic([] { return false; }, std::chrono::milliseconds(300));
    return desk.hud.model().state.value().kind == HUDModel::State::Kind::hidden;
}

// One decision and its effect on the field. A null context scripts a reply without an edit, and a
// null generated text scripts an answer that brings no replacement of its own, as in the typo row.
struct LevelCase {
    const char* name;
    const char* context;
    const char* size;
    const char* generated;
    const char* text;
    // What the field holds afterwards; the same text when nothing was written.
    const char* written;
    // Compared as the start of the logged line, so a row may stop before the details it does not
    // care about. The typo row goes on to elapsed_ms=0, because its reply takes no time on the
    // test clock.
    const char* decisionLine;
    // A null here means that no second line is looked for.
    const char* afterLine;
};

// The registered rollout: live, ceiling typo.
TEST(ZubAutomaticCoordinatorTest, WritesTypoEditsAndOnlyLogsLargerOnes) {
    const std::vector<LevelCase> cases{
        {"typo", "casual_chat", "typo", nullptr, "teh cat sat on a mat", "the cat sat on a mat",
         "Zub decision level=typo reason=eligible context=casual_chat shadow=false elapsed_ms=0",
         "Zub applied level=typo"},
        {"polish", "work_chat", "polish", "The cat sat on a mat.", "teh cat sat on a mat",
         "teh cat sat on a mat", "Zub decision level=polish reason=eligible context=work_chat shadow=false",
         nullptr},
        {"rewrite", "formal_email", "rewrite", "A cat was sitting on the mat.", "teh cat sat on a mat",
         "teh cat sat on a mat",
         "Zub decision level=rewrite reason=eligible context=formal_email shadow=false", nullptr},
        {"skip", nullptr, nullptr, nullptr, "the cat sat on a mat", "the cat sat on a mat",
         "Zub decision level=skip reason=noEdit", "Zub automatic no candidate for level=skip"},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZubDesk desk(QString::fromUtf8(c.text));
        if (c.context) {
            desk.answer(QString::fromLatin1(c.context), QString::fromLatin1(c.size),
                        c.generated ? std::optional(QString::fromUtf8(c.generated)) : std::nullopt);
        } else {
            desk.answerNoEdit();
        }
        desk.pause();
        EXPECT_EQ(desk.field->text(), QString::fromUtf8(c.written));
        const auto decided = desk.focusLines(u"Zub decision");
        ASSERT_EQ(decided.size(), 1u);
        EXPECT_TRUE(decided[0].startsWith(QString::fromUtf8(c.decisionLine))) << decided[0].toStdString();
        if (c.afterLine) {
            EXPECT_EQ(desk.focusLines(QString::fromUtf8(c.afterLine)).size(), 1u);
        }
        // Derived from the row: typo goes from "teh cat" to "the cat", so an undo entry must
        // exist; polish and rewrite leave the text alone, so there must be none.
        const bool wrote = QString::fromUtf8(c.written) != QString::fromUtf8(c.text);
        const std::optional<UndoEntry> entry = desk.undoStore.latest();
        EXPECT_EQ(entry.has_value(), wrote);
        if (entry) {
            EXPECT_EQ(entry->origin(), UndoEntry::Origin::automatic);
            // The entry keeps the text from before the edit, which an undo needs to put back.
            EXPECT_EQ(entry->original(), QString::fromUtf8(c.text));
        }
        EXPECT_FALSE(desk.activity.isBusy);
        EXPECT_FALSE(desk.automatic->hasTask());
        EXPECT_TRUE(hidesSoon(desk));
        // The log may name levels, reasons and apps, but not what the user typed.
        EXPECT_FALSE(desk.log.anyMessageContains(QString::fromUtf8(c.text)));
    }
}

// Changes one key and keeps the other registered values, so a row's outcome can be put down to
// that key.
PlistValue::Dictionary withRollout(const QString& key, const PlistValue& value) {
    PlistValue::Dictionary rollout = ZubDesk::registeredRollout();
    rollout.insert(key, value);
    return rollout;
}

PlistValue::Dictionary withoutRollout(const QString& key) {
    PlistValue::Dictionary rollout = ZubDesk::registeredRollout();
    rollout.remove(key);
    return rollout;
}

// A rollout that lets a typo be decided but not written, with the shadow value its decision line
// must show.
struct RolloutCase {
    const char* name;
    PlistValue::Dictionary rollout;
    const char* shadow;
};

// Two separate keys hold back the write. Turning live off marks the decision as shadow, while an
// absent or unreadable ceiling leaves shadow=false and still permits no level, not even a typo.
TEST(ZubAutomaticCoordinatorTest, TheRolloutKeysDecideWhatIsWritten) {
    const std::vector<RolloutCase> cases{
        {"live off", withRollout(ZubAutomaticCoordinator::liveKey, PlistValue(false)), "true"},
        {"ceiling absent", withoutRollout(ZubAutomaticCoordinator::liveCeilingKey), "false"},
        {"ceiling no level",
         withRollout(ZubAutomaticCoordinator::liveCeilingKey, PlistValue(QStringLiteral("everything"))),
         "false"},
    };
    for (const RolloutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZubDesk desk(misspelt, c.rollout);
        desk.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
        desk.pause();
        EXPECT_EQ(desk.field->text(), misspelt) << "nothing written";
        const auto decided = desk.focusLines(u"Zub decision level=typo");
        ASSERT_EQ(decided.size(), 1u);
        EXPECT_TRUE(decided[0].contains(QStringLiteral("shadow=") + QString::fromLatin1(c.shadow)));
        // An edit was found and then held back, which differs from the skip case, where the log
        // says there was no candidate.
        EXPECT_TRUE(desk.focusLines(u"no candidate").empty());
        EXPECT_FALSE(desk.undoStore.latest().has_value());
    }
}

// One condition that rules out automatic edits, applied to a desk whose watcher is already
// running.
struct DisabledCase {
    const char* name;
    std::function<void(ZubDesk&)> set;
};

TEST(ZubAutomaticCoordinatorTest, StopsItsWatcherWhenAutomaticEditsCannotRun) {
    const std::vector<DisabledCase> cases{
        {"rollout off",
         [](ZubDesk& d) { d.defaults->set(ZubAutomaticCoordinator::automaticKey, PlistValue(false)); }},
        {"not managed", [](ZubDesk& d) { d.settings.providerChoice.set(ProviderChoice::claude); }},
        {"paused", [](ZubDesk& d) { d.settings.isPaused.set(true); }},
        {"untrusted", [](ZubDesk& d) { d.desktop.accessibility().setTrusted(false); }},
    };
    for (const DisabledCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZubDesk desk(misspelt);
        desk.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
        // Makes sure the watcher runs to begin with; otherwise the checks below would pass without
        // anything having been stopped.
        ASSERT_TRUE(desk.automatic->watcher().isRunning());
        c.set(desk);
        // Asks the coordinator to look at its conditions again, the same way for each row. The
        // test after this one shows that a change to the pause setting gets there without this
        // call.
        desk.automatic->refresh();
        desk.settleAutomatic();
        EXPECT_FALSE(desk.automatic->enabled());
        EXPECT_FALSE(desk.automatic->watcher().isRunning());
        // Reports a pause although the watcher has stopped. The count of zero shows that the text
        // does not even reach the decision service.
        desk.pause();
        EXPECT_EQ(desk.classifications(), 0);
        EXPECT_EQ(desk.field->text(), misspelt);
    }
}

TEST(ZubAutomaticCoordinatorTest, ASettingsChangeRestartsTheWatcherOnTheNewValue) {
    ZubDesk desk(misspelt);
    desk.settings.isPaused.set(true);
    desk.settleAutomatic();
    EXPECT_FALSE(desk.automatic->watcher().isRunning());
    desk.settings.isPaused.set(false);
    desk.settleAutomatic();
    EXPECT_TRUE(desk.automatic->watcher().isRunning());
}

TEST(ZubAutomaticCoordinatorTest, DecidesEachTextOnceAndNeverItsOwnEdit) {
    ZubDesk desk(corrected);
    desk.answerNoEdit();
    desk.pause();
    // Nothing changed since the first pause, so this one must not cost a second decision.
    desk.pause();
    EXPECT_EQ(desk.classifications(), 1) << "the same text twice";

    desk.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
    // A new text makes the next pause count again. Only the added "teh" needs correcting, and the
    // written result is then treated as already decided.
    desk.replaceText(corrected + QStringLiteral(" teh cat"));
    desk.pause();
    EXPECT_EQ(desk.classifications(), 2);
    EXPECT_EQ(desk.field->text(), corrected + QStringLiteral(" the cat"));
    desk.pause();
    EXPECT_EQ(desk.classifications(), 2) << "the written text is not decided again";
}

TEST(ZubAutomaticCoordinatorTest, TypingCancelsTheDecisionWithTheFirstReason) {
    ZubDesk desk(misspelt);
    desk.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
    // The reply never comes before the user goes on typing.
    desk.decisions->duringClassify = [&desk] {
        desk.automatic->watcher().onTyping();
        desk.automatic->cancel(QStringLiteral("navigation"));
    };
    desk.pause();
    EXPECT_EQ(desk.field->text(), misspelt);
    EXPECT_EQ(desk.focusLines(u"Zub automatic cancelled"),
              std::vector<QString>{QStringLiteral("Zub automatic cancelled com.apple.TextEdit: typing")});
    EXPECT_TRUE(desk.focusLines(u"Zub decision").empty()) << "the reply is dropped";
}

TEST(ZubAutomaticCoordinatorTest, ADecisionOverTenSecondsFailsWithATimeout) {
    ZubDesk desk(misspelt);
    // The reply takes 12 s, past the 10 s limit, on the desk's own clock, so no real time is spent
    // waiting.
    auto slow = std::make_shared<test::SlowDecisionProvider>(desk.clock);
    slow->delay = 12;
    desk.engine = std::make_shared<AutomaticEditEngine>(
        slow, desk.ceilings, desk.clock,
        SpellCheckPass::Services{desk.checker, desk.recognizer, {QStringLiteral("en_US")}});
    // The coordinator was given its engine when it was built, so replacing desk.engine alone would
    // leave the old one in use. It has to be built again after the new engine.
    desk.automatic = std::make_unique<ZubAutomaticCoordinator>(
        ZubAutomaticCoordinator::Services{desk.desktop.platform(), desk.clock, desk.settings, desk.policies,
                                          desk.undoStore, desk.activity, desk.defaults.defaults(),
                                          desk.writeEngine},
        desk.engine);
    // Set on the slow provider directly, because desk.decisions still points at the one the desk
    // began with.
    slow->answers = test::confidentAnswers();
    const Duration start = desk.clock.uptime();
    desk.pause();
    EXPECT_EQ(desk.focusLines(u"Zub automatic failed"),
              std::vector<QString>{QStringLiteral("Zub automatic failed com.apple.TextEdit: TimeoutError")});
    // Close to 10 and not 12: the pass ends at the limit instead of waiting for the late reply.
    EXPECT_NEAR(secondsFromDuration(desk.clock.uptime() - start), 10, 0.2);
    EXPECT_EQ(desk.field->text(), misspelt);
}

TEST(ZubAutomaticCoordinatorTest, WaitsWhileAnotherFixHoldsTheField) {
    ZubDesk desk(misspelt);
    desk.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
    // Stands for another feature's hold on the field. The pass must stop before it asks the
    // service, hence no classification below.
    desk.activity.isBusy = true;
    desk.pause();
    EXPECT_EQ(desk.focusLines(u"Zub automatic waiting: another fix holds the field").size(), 1u);
    EXPECT_EQ(desk.classifications(), 0);
}

TEST(ZubAutomaticCoordinatorTest, StartsAtMostTwentyDecisionsAMinute) {
    ZubDesk desk(QStringLiteral("the cat sat 0"));
    desk.answerNoEdit();
    // Each number gives a text not seen before, so a missing decision is due to the rate limit and
    // not to the rule against deciding the same text twice.
    const auto pauseOn = [&desk](int n) {
        desk.replaceText(QStringLiteral("the cat sat %1").arg(n));
        desk.pause();
    };
    const Duration start = desk.clock.uptime();
    for (int n = 1; n <= 21; ++n) {
        pauseOn(n);
    }
    // 21 pauses on 21 different texts, and the last one is refused.
    EXPECT_EQ(desk.classifications(), 20);
    // Advances by whatever is left of the minute, however much time the pauses above took.
    desk.clock.advance(start + 60s - desk.clock.uptime());
    pauseOn(22);
    EXPECT_EQ(desk.classifications(), 20) << "the first start is exactly a minute old";
    // A start drops out only once it is more than a minute old: at exactly 60 s text 22 is
    // refused, and 1 ms later text 23 gets the freed place.
    desk.clock.advance(1ms);
    pauseOn(23);
    EXPECT_EQ(desk.classifications(), 21);
}

TEST(ZubAutomaticCoordinatorTest, ShowsCheckingOnlyAtABareCaret) {
    {
        ZubDesk desk(misspelt);
        desk.answerNoEdit();
        // Half a second after the key is enough for the early pause, which shows "Checking…".
        desk.type(QStringLiteral("x"), 0.5);
        EXPECT_TRUE(showedChecking(desk));
    }
    {
        ZubDesk desk(misspelt);
        desk.answerNoEdit();
        // Selects "teh", so the caret is no longer bare. The early pause is then reported by hand,
        // to show that a selection suppresses the HUD at that stage as well as at the full pause.
        desk.field->setSelection({0, 3});
        desk.desktop.deliverNotifications();
        desk.automatic->watcher().onEarlyPause(desk.field->handle(), desk.app);
        desk.pause();
        EXPECT_FALSE(showedChecking(desk));
        EXPECT_EQ(desk.focusLines(u"Zub automatic skipped"),
                  std::vector<QString>{QStringLiteral("Zub automatic skipped com.apple.TextEdit: selected")});
    }
}

TEST(ZubAutomaticCoordinatorTest, ATypingPauseLeadsToAWrittenEdit) {
    ZubDesk desk(QStringLiteral("teh cat sat on a ma"));
    desk.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
    // Types the last letter, turning "ma" into "mat", and waits 3 s, so the edit comes from the
    // watcher's own timing and not from a pause reported by the test.
    desk.type(QStringLiteral("t"), 3);
    EXPECT_EQ(desk.field->text(), corrected);
    EXPECT_EQ(desk.focusLines(u"Zub applied level=typo").size(), 1u);
    EXPECT_TRUE(showedChecking(desk));
    EXPECT_TRUE(hidesSoon(desk));
}

// A message of another feature stays when the coordinator cancels its own pass.
TEST(ZubAutomaticCoordinatorTest, ACancelLeavesAnotherFeaturesMessageUp) {
    ZubDesk desk(misspelt);
    desk.answerNoEdit();
    desk.type(QStringLiteral("x"), 0.5);
    ASSERT_TRUE(showedChecking(desk));
    // Replaces "Checking…" with a message meant to last 5 s, far longer than the 300 ms that
    // hidesSoon waits. If it disappears, the cancel took it down.
    desk.hud.showMessage(QStringLiteral("Fixed"), std::nullopt, std::nullopt, 5);
    desk.automatic->cancel(QStringLiteral("manual fix"));
    EXPECT_FALSE(hidesSoon(desk));
    EXPECT_EQ(desk.hud.model().state.value().text, QStringLiteral("Fixed"));
}

} // namespace
} // namespace tazel

namespace tazel {
namespace {

TEST(ZubAutomaticCoordinatorTest, AnUndoneEditIsNotDecidedAgainUntilTheTextChanges) {
    ZubDesk desk(misspelt);
    desk.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
    desk.pause();
    ASSERT_EQ(desk.field->text(), corrected);
    desk.undo();
    ASSERT_EQ(desk.field->text(), misspelt);
    EXPECT_EQ(desk.focusLines(u"Zub automatic undone by user in com.apple.TextEdit; lowering ceiling").size(),
              1u);
    // The undo lowers the ceiling for this app alone, to polish. That still lies above typo, which
    // is why a later typo in the same app is written again below.
    EXPECT_EQ(desk.ceilings.ceiling(ZubDesk::appID), EditLevel::polish);

    desk.pause();
    EXPECT_EQ(desk.classifications(), 1) << "the restored text stays as the user wants it";
    // Any change to the text ends the protection of the restored version, and the whole text is
    // decided anew, including the "teh" the user had put back.
    desk.replaceText(misspelt + QStringLiteral(" now"));
    desk.pause();
    EXPECT_EQ(desk.classifications(), 2);
    EXPECT_EQ(desk.field->text(), corrected + QStringLiteral(" now"));
}

// A failed write pushes no entry: the watch of the edit before it goes on undisturbed, so that
// the user's own undo of that edit still counts as one.
TEST(ZubAutomaticCoordinatorTest, AFailedWriteLeavesTheEarlierWatchAlone) {
    const QString editor = QStringLiteral("com.example.fickle");
    ZubDesk desk;
    desk.focusEditor(editor, misspelt);
    desk.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
    desk.pause();
    ASSERT_EQ(desk.field->text(), corrected);
    // The watch on the first edit has to be running before the second pass, since its survival is
    // what the test is about.
    ASSERT_TRUE(desk.automatic->undoWatcher().isWatching());
    desk.desktop.userPressesKey(SimulatedKey::leftArrow);
    desk.desktop.deliverNotifications();

    // The next pass's write changes nothing in a field that ignores every write.
    desk.replaceText(corrected + QStringLiteral(" teh cat"));
    // Set after the first edit went through, so only the second pass meets a field that refuses
    // writes.
    desk.ignoreWrites();
    desk.pause();
    ASSERT_EQ(desk.focusLines(u"Zub automatic failed com.example.fickle:").size(), 1u);
    // Still the first edit's entry alone; the failed pass added none.
    ASSERT_EQ(desk.undoStore.count(), 1);

    // The user's undo of the first edit puts its text back.
    desk.field->setText(misspelt);
    // Gives the undo watcher half a second to notice that the first edit's original text is back.
    desk.driveAutomatic([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(desk.focusLines(u"lowering ceiling").size(), 1u);
    // One lowering and no "ceiling kept" line: the watch was neither ended nor replaced by the
    // failed pass.
    EXPECT_TRUE(desk.focusLines(u"ceiling kept").empty());
    EXPECT_EQ(desk.ceilings.ceiling(editor), EditLevel::polish);
}

} // namespace
} // namespace tazel
