/*
 * Runs the quick fix end to end on a simulated desktop and clock with scripted decisions, and
 * checks what a run leaves behind: field text, log lines, HUD states, undo entries and the busy
 * flag. QuickFixDesk wires the pieces together. A test scripts the answer first, starts the quick
 * fix, then drives the desk until the task, the panel's closing and a classic fix that may follow
 * have ended. Tests that act in the middle of a run start it without settling and advance time by
 * less than the scripted delay. Refusals and failures are tables, with a fresh desk for each row.
 */
#include "App/InstructionPanel/QuickFix.h"

#include "App/InstructionPanel/InstructionPanelController.h"
#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Zub/InstructionProvider.h"
#include "TazelKit/Zub/ZubDecodingError.h"
#include "tests/App/InstructionPanel/ZubDesk.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tazel {
namespace {

using namespace std::chrono_literals;
using Step = test::FakeFixProvider::Step;

// The two texts differ in the first word alone, so a run that writes has to turn "teh" into "the"
// and leave the rest of the field as it was.
const QString misspelt = QStringLiteral("teh cat sat on a mat");
const QString corrected = QStringLiteral("the cat sat on a mat");
const QString overlayCategory = QStringLiteral("com.hethan.vossel.overlay");

// Never asked in these tests: the quick fix goes to the decision service only.
class NoInstructions final : public InstructionProvider {
public:
    Task<InstructionResult> respond(QString, QString, ContextSignals) override {
        throw BetaError(BetaError::unavailable);
        // Not reached, but needed: the co_return makes this function a coroutine, so the throw
        // above goes into the returned task. Without it the exception would leave the call to
        // respond() directly.
        co_return InstructionResult::answer(QString(), std::nullopt);
    }
};

// The decision-service desk with the instruction panel and its quick fix; the quick fix hands
// over to the desk's classic fix, as the shell wires it.
struct QuickFixDesk : test::ZubDesk {
    // The base class is built before this member, so its clock already exists here. Sharing that
    // clock makes a scripted delay pass in the same time as the timeouts under test.
    std::shared_ptr<test::SlowDecisionProvider> slowDecisions =
        std::make_shared<test::SlowDecisionProvider>(clock);
    // The panel gets a callback that reads this flag, not a copy, so a test can change it after
    // the desk is built.
    bool allowed = true;
    std::unique_ptr<InstructionPanelController> panel;
    std::unique_ptr<QuickFix> quickFix;
    // Counts how often the panel reported that nothing was found and the desk started the classic
    // fix in answer.
    int handOvers = 0;

    // Automatic edits stay off: the quick fix has the field to itself.
    static PlistValue::Dictionary rollout() {
        // Starts from the registered rollout and overrides one key. The function is static because
        // its result is an argument to the base constructor, which runs before this object's own
        // members exist.
        PlistValue::Dictionary values = registeredRollout();
        values.insert(ZubAutomaticCoordinator::automaticKey, PlistValue(false));
        return values;
    }

    explicit QuickFixDesk(const QString& text = misspelt, bool handOver = true) : ZubDesk(text, rollout()) {
        // Replaces the engine the base class set up, so that decisions come from the provider that
        // can be delayed. This has to precede the panel and the quick fix below, which are both
        // handed this engine.
        engine = std::make_shared<AutomaticEditEngine>(
            slowDecisions, ceilings, clock,
            SpellCheckPass::Services{checker, recognizer, {QStringLiteral("en_US")}});
        // Points the desk's scripting helpers at the provider the new engine asks. Otherwise
        // answer() would script one that the quick fix does not consult.
        decisions = slowDecisions;
        panel = std::make_unique<InstructionPanelController>(
            InstructionPanelController::Services{
                {desktop.platform(), policies, defaults.defaults(), writeEngine, clock},
                undoStore,
                activity,
                overlayEnvironment()},
            std::make_shared<NoInstructions>(), [this] { return allowed; }, engine);
        panel->hud = &hud;
        // Keeps the changes in order, so a test can tell one hold of the field (true, false) from
        // two in a row (true, false, true, false).
        panel->onBusyChanged = [this](bool busy) { busyChanges.push_back(busy); };
        // Without the callback the panel ends a run with nothing to change in its own "Nothing to
        // fix" message. With it, the classic fix takes over.
        if (handOver) {
            panel->onNothingFound = [this] {
                ++handOvers;
                coordinator.runFix(FixCoordinator::Trigger::defaultAction, std::nullopt);
            };
        }
        quickFix = std::make_unique<QuickFix>(*panel, engine, undoStore, clock);
    }
    // Cancels and settles first, so that no task is still at work on the desk when its parts go.
    // The quick fix is then destroyed before the panel, because it was built on a reference to it.
    ~QuickFixDesk() {
        quickFix->task().cancel();
        settleQuickFix();
        quickFix.reset();
        panel.reset();
    }

    // Three things must have ended: the quick fix's task, if there is one, the panel's closing,
    // which can outlast a dismissal, and the classic fix that a hand-over may have started.
    bool settleQuickFix() {
        return driveAutomatic([this] {
            const TaskHandle<void>& task = quickFix->task();
            return (!task.isValid() || task.isFinished()) && !panel->isClosing() && !coordinator.isRunning();
        });
    }
    void run() {
        quickFix->run();
        settleQuickFix();
    }
    // Matches on a part of the message, so a caller can leave out details that follow, and looks
    // at the overlay category alone.
    std::vector<QString> overlayLines(QStringView part) const {
        std::vector<QString> lines;
        for (const test::LogEntry& entry : log.entries(overlayCategory)) {
            if (entry.message.contains(part)) {
                lines.push_back(entry.message);
            }
        }
        return lines;
    }
    // The field is free again and the panel holds nothing.
    bool released() const { return !activity.isBusy && panel->target() == nullptr; }
};

// Whether the HUD is hidden once a fade has run.
bool hidesSoon(QuickFixDesk& desk) {
    // The condition is never met, so the drive uses up its full 300 ms, which gives the fade time
    // to finish.
    desk.driveAutomatic([] { return false; }, 300ms);
    return desk.hud.model().state.value().kind == HUDModel::State::Kind::hidden;
}

// One refusal: how to bring the desk into the state, and the single log line expected from the run
// that follows.
struct RefusalCase {
    const char* name;
    std::function<void(QuickFixDesk&)> set;
    const char* line;
};

// The rows prove the order by stacking blockers. The first row has an open request, a busy field
// and no permission, yet logs the open request; the second drops the open request and logs busy;
// the third is left with the missing permission.
TEST(QuickFixTest, RefusesInTheTriggerCheckOrderWithALogLineOnly) {
    const std::vector<RefusalCase> cases{
        {"a field open",
         [](QuickFixDesk& d) {
             // The 5 s delay keeps the first request open while the loop below starts a second
             // one.
             d.slowDecisions->delay = 5;
             d.quickFix->run();
             test::pumpMainLoop();
             d.activity.isBusy = true;
             d.allowed = false;
         },
         "Quick fix ignored: previous request still open"},
        {"busy",
         [](QuickFixDesk& d) {
             d.activity.isBusy = true;
             d.allowed = false;
         },
         "Quick fix ignored: busy"},
        {"not allowed", [](QuickFixDesk& d) { d.allowed = false; }, "Quick fix ignored: not allowed"},
        {"password field", [](QuickFixDesk& d) { d.field->setSecure(true); },
         "Quick fix capture rejected: secure"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        QuickFixDesk desk;
        c.set(desk);
        // Taken after the row's setup, since the first row's open request may already have changed
        // the HUD. The comparison then covers the refused run alone.
        const auto statesBefore = desk.hudStates.size();
        const int classified = desk.classifications();
        desk.quickFix->run();
        EXPECT_EQ(desk.overlayLines(QString::fromLatin1(c.line)).size(), 1u);
        EXPECT_EQ(desk.hudStates.size(), statesBefore) << "no HUD";
        EXPECT_EQ(desk.classifications(), classified);
        desk.activity.isBusy = false;
    }
}

TEST(QuickFixTest, WritesTheEditWithAnInstructionEntryAndNoMessage) {
    QuickFixDesk desk;
    desk.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
    desk.run();
    EXPECT_EQ(desk.field->text(), corrected);
    EXPECT_EQ(desk.overlayLines(u"Quick fix applied level=typo").size(), 1u);
    const std::optional<UndoEntry> entry = desk.undoStore.latest();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->origin(), UndoEntry::Origin::instruction);
    EXPECT_TRUE(desk.showedWorking());
    EXPECT_FALSE(desk.lastMessage().has_value());
    EXPECT_TRUE(desk.released());
    // Exactly one hold, taken and given back. A second pair would mean that the classic fix had
    // run as well.
    EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(desk.log.anyMessageContains(misspelt));
}

// An editor that shows written text 0.3 s late is given the time before the write is judged: the
// field ends corrected with no message, the edit has its undo entry, and the editor is not taken
// for one that ignores selected-text writes.
TEST(QuickFixTest, ASlowEditorIsWaitedForBeforeTheWriteIsJudged) {
    QuickFixDesk desk;
    desk.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
    const QString editor = QStringLiteral("com.example.late");
    desk.focusEditor(editor, misspelt);
    // For 0.3 s after a write the field still reads as the old text, so a check made at once would
    // take a good write for a failed one.
    desk.app->quirks.valueUpdateDelay = 0.3;
    desk.run();
    EXPECT_EQ(desk.field->text(), corrected);
    EXPECT_EQ(desk.overlayLines(u"Quick fix applied level=typo").size(), 1u);
    EXPECT_FALSE(desk.lastMessage().has_value());
    EXPECT_EQ(desk.undoStore.count(), 1);
    EXPECT_FALSE(desk.writeEngine.appIgnoresSelectedTextWrite(editor));
    EXPECT_TRUE(desk.released());
}

// One way a run can end without an edit. A row with a symbol expects a message, and a null message
// then means the error's own description. A row without a symbol expects no message and a hidden
// HUD.
struct FailureCase {
    const char* name;
    QString text;
    std::function<void(QuickFixDesk&)> set;
    const char* line;
    // The HUD's message, its symbol and how long it stays up; none when the HUD is hidden.
    const char* message;
    const char* symbol;
    double seconds;
};

TEST(QuickFixTest, TellsEachOutcomeInTheHUD) {
    // 810 characters: five letters, a space and 804 more letters. The row that uses it scripts the
    // same reply as the row before it, so the text alone brings on the invalid input error.
    const QString longText = QString(810, u'a').replace(5, 1, u' ');
    const std::vector<FailureCase> cases{
        {"no answer within 15 s", misspelt,
         [](QuickFixDesk& d) {
             d.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
             // The reply would come after 20 s, past the 15 s the quick fix waits.
             d.slowDecisions->delay = 20;
         },
         "Quick fix timed out", "Timed out. Text left unchanged.", "clock", 1.6},
        {"the field changed", misspelt,
         [](QuickFixDesk& d) {
             d.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
             // Changes the field while the decision is being made, so the answer belongs to a text
             // that is no longer there and must not be written over the new one.
             d.slowDecisions->duringClassify = [&d] {
                 d.field->setText(QStringLiteral("teh cat sat on a mat!"));
             };
         },
         "Quick fix discarded: field changed while checking", nullptr, nullptr, 0},
        {"nothing to change", corrected, [](QuickFixDesk& d) { d.answerNoEdit(); },
         "Quick fix found nothing level=skip", "Nothing to fix", "checkmark", 1.2},
        {"service error with a text", longText, [](QuickFixDesk& d) { d.answerNoEdit(); },
         "Quick fix failed: BetaError.invalid_input", nullptr /* the error's own text */,
         "exclamationmark.circle", 2.6},
        {"other error", misspelt,
         [](QuickFixDesk& d) {
             d.answer(QStringLiteral("formal_email"), QStringLiteral("rewrite"));
             // The failure comes from the generating step, after classification has already
             // answered with a rewrite.
             d.slowDecisions->generateError =
                 std::make_exception_ptr(ZubDecodingError(QStringLiteral("text")));
         },
         "Quick fix failed: ZubDecodingError", "Couldn't fix that", "exclamationmark.circle", 1.4},
        {"a failed write", misspelt,
         [](QuickFixDesk& d) {
             d.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
             d.focusEditor(QStringLiteral("com.example.stubborn"), misspelt);
             d.ignoreWrites();
         },
         "Quick fix failed: writeVerificationFailed", "Couldn't fix that", "exclamationmark.circle", 1.4},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No hand-over here: the row with nothing to change has to show its own message instead of
        // starting the classic fix.
        QuickFixDesk desk(c.text, false);
        c.set(desk);
        const QString before = desk.field->text();
        desk.quickFix->run();
        desk.settleQuickFix();
        EXPECT_EQ(desk.overlayLines(QString::fromLatin1(c.line)).size(), 1u);
        EXPECT_TRUE(desk.released());
        if (c.symbol) {
            const std::optional<HUDModel::State> shown = desk.lastMessage();
            ASSERT_TRUE(shown.has_value());
            if (c.message) {
                EXPECT_EQ(shown->text, QString::fromUtf8(c.message));
            } else {
                EXPECT_EQ(shown->text, BetaError(BetaError::invalidInput).errorDescription());
            }
            EXPECT_EQ(shown->symbol, QString::fromLatin1(c.symbol));
            EXPECT_NEAR(desk.messageSeconds(), c.seconds, 0.05);
        } else {
            EXPECT_FALSE(desk.lastMessage().has_value());
            EXPECT_TRUE(hidesSoon(desk));
        }
        // That row is left out because its setup edits the field itself: it starts as "teh cat sat
        // on a mat" and ends with a "!" added.
        if (QString::fromLatin1(c.name) != QStringLiteral("the field changed")) {
            EXPECT_EQ(desk.field->text(), before) << "the field is left as it was";
        }
    }
}

TEST(QuickFixTest, HandsAFieldWithNothingToChangeToTheClassicFixWithTheFieldFree) {
    QuickFixDesk desk(QStringLiteral("I has a apple"));
    desk.answerNoEdit();
    // With every word of the text known to the checker, there is no misspelling to correct. Only
    // the classic fix, whose reply is scripted below, can repair the grammar.
    desk.checker.words = {QStringLiteral("I"), QStringLiteral("has"), QStringLiteral("a"),
                          QStringLiteral("apple")};
    desk.provider->script(Step::reply(QStringLiteral("I have an apple")));
    desk.run();
    EXPECT_EQ(desk.handOvers, 1);
    EXPECT_EQ(desk.overlayLines(u"Quick fix found nothing level=skip; proofreading").size(), 1u);
    EXPECT_EQ(desk.field->text(), QStringLiteral("I have an apple"));
    // The quick fix's hold ended before the classic fix took its own.
    EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false, true, false}));
    // The entry belongs to the classic fix, not to the quick fix that handed over.
    EXPECT_EQ(desk.undoStore.latest()->origin(), UndoEntry::Origin::legacy);
}

TEST(QuickFixTest, TheModeMenuStopsItAndHidesTheHUD) {
    QuickFixDesk desk;
    desk.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
    desk.slowDecisions->delay = 2;
    desk.quickFix->run();
    // Half a second into a 2 s delay, so the decision is still pending and the HUD must show work
    // when the cancel comes.
    desk.driveAutomatic([] { return false; }, 500ms);
    ASSERT_EQ(desk.hud.model().state.value().kind, HUDModel::State::Kind::working);
    desk.quickFix->cancel();
    desk.settleQuickFix();
    EXPECT_EQ(desk.overlayLines(u"Quick fix cancelled for the mode menu").size(), 1u);
    EXPECT_FALSE(desk.lastMessage().has_value());
    EXPECT_TRUE(hidesSoon(desk));
    EXPECT_EQ(desk.field->text(), misspelt);
    EXPECT_TRUE(desk.released());
}

// A dismissal (the settings changed) during the write lets the write end before the field is
// released; one during the decision stops the quick fix at once.
TEST(QuickFixTest, ADismissalWaitsForTheWriteToEnd) {
    QuickFixDesk desk;
    desk.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
    // An editor of its own, which shows what it is given 0.3 s late.
    desk.focusEditor(QStringLiteral("com.example.slow"), misspelt);
    desk.app->quirks.valueUpdateDelay = 0.3;
    desk.quickFix->run();
    // The reply is in at once; the field takes 0.3 s to show what was written.
    desk.driveAutomatic([] { return false; }, 100ms);
    // 100 ms in, the text is written but the editor will not show it until 300 ms have passed, so
    // this dismissal falls inside the write.
    desk.panel->dismiss(false);
    test::pumpMainLoop();
    EXPECT_TRUE(desk.activity.isBusy) << "held until the write ends";
    EXPECT_NE(desk.panel->target(), nullptr);
    desk.settleQuickFix();
    EXPECT_EQ(desk.field->text(), corrected);
    EXPECT_TRUE(desk.released());
    EXPECT_EQ(desk.busyChanges, (std::vector<bool>{true, false}));
}

TEST(QuickFixTest, ADismissalDuringTheDecisionStopsIt) {
    QuickFixDesk desk;
    desk.answer(QStringLiteral("casual_chat"), QStringLiteral("typo"));
    desk.slowDecisions->delay = 2;
    desk.quickFix->run();
    desk.driveAutomatic([] { return false; }, 500ms);
    desk.panel->dismiss(false);
    desk.settleQuickFix();
    EXPECT_EQ(desk.field->text(), misspelt);
    EXPECT_TRUE(desk.released());
    EXPECT_TRUE(hidesSoon(desk));
    // The dismissal comes 0.5 s in and the fade check adds 0.3 s, so a run that stops at once
    // stays below the bound. Waiting for the 2 s reply would go past it.
    EXPECT_LT(desk.clock.uptimeSeconds(), 3600 + 2) << "ended without waiting for the reply";
}

} // namespace
} // namespace tazel
