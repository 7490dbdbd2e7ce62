/*
 * Runs an onboarding model through its steps (try it, accessibility, done) and checks its texts,
 * its status and what it stores. Settings and trust are seeded before the model is built, because
 * its start step is worked out from them. runTryIt() asks the scripted fix for an answer, which
 * arrives once the main loop is pumped and the virtual clock has passed its delay. The step moves
 * by advance(), by a skip after a failure or when trust is found. Table cases share one desk, so a
 * case must set again whatever an earlier one changed.
 */
#include "tests/Onboarding/OnboardingDesk.h"

#include "TazelKit/Hotkey/HotkeyController.h"

namespace tazel {
namespace {

using Step = OnboardingModel::Step;
using Status = OnboardingModel::TryItStatus;

class OnboardingModelTest : public test::OnboardingDesk {
protected:
    // Runs a try to its end (the scripted answer has no delay).
    void tryOnce(OnboardingModel& model) {
        // Starting the try is not enough: the answer lands when the main loop runs. An answer must
        // be queued beforehand, or the fix throws.
        model.runTryIt();
        test::pumpMainLoop();
    }
};

TEST_F(OnboardingModelTest, StartStepFollowsTheStoredProgressAndTrust) {
    struct Case {
        const char* name;
        bool completed;
        // 0 or less is not started, 1 is past the example, 2 has reached done; a larger value such
        // as 7 still counts as past the example.
        qint64 progress;
        bool deferred;
        bool trusted;
        bool replay;
        Step step;
        // revoked is true just for a completed onboarding whose trust is gone, outside a replay;
        // hasTried and deferredExample tell a real try from a skipped one.
        bool hasTried, deferredExample, revoked;
    };
    // With progress 1 the trust decides: trusted opens at done, untrusted at accessibility. The
    // deferred flag gives deferredExample in place of hasTried, and a replay opens at the example
    // whatever is stored.
    const Case cases[] = {
        {"fresh", false, 0, false, false, false, Step::tryIt, false, false, false},
        {"fresh and trusted", false, 0, false, true, false, Step::tryIt, false, false, false},
        {"completed, revoked, progress 2", true, 2, false, false, false, Step::accessibility, false, false,
         true},
        {"progress 1, trusted", false, 1, false, true, false, Step::done, true, false, false},
        {"progress 1, deferred", false, 1, true, true, false, Step::done, false, true, false},
        {"progress 1, untrusted", false, 1, false, false, false, Step::accessibility, true, false, false},
        {"progress out of range", false, 7, false, true, false, Step::done, true, false, false},
        {"progress below 1", false, -3, false, true, false, Step::tryIt, false, false, false},
        {"replay over stored keys", true, 2, true, false, true, Step::tryIt, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->hasCompletedOnboarding.set(c.completed);
        settings->onboardingProgress.set(c.progress);
        settings->onboardingDeferredDemo.set(c.deferred);
        accessibility().setTrusted(c.trusted);
        const auto model = makeModel(c.replay);
        EXPECT_EQ(model->step(), c.step);
        EXPECT_EQ(model->hasTried(), c.hasTried);
        EXPECT_EQ(model->deferredExample(), c.deferredExample);
        EXPECT_EQ(model->trustWasRevoked(), c.revoked);
        EXPECT_EQ(model->trusted(), c.trusted);
        EXPECT_EQ(model->tryItText(), u"cant make 3pm, thurs?"_qs);
        EXPECT_EQ(model->tryItStatus(), Status::idle());
        // The start step is never written back; a restored try clears the deferred flag.
        EXPECT_EQ(settings->onboardingProgress.value(), c.progress);
        EXPECT_EQ(settings->onboardingDeferredDemo.value(), c.deferred && !c.hasTried);
    }
}

TEST_F(OnboardingModelTest, OnboardingKeysOfTheWrongTypeReadAsNotStarted) {
    defaults().set(u"onboardingProgress"_qs, PlistValue(u"two"_qs));
    defaults().set(u"hasCompletedOnboarding"_qs, PlistValue(u"maybe"_qs));
    defaults().set(u"onboardingDeferredDemo"_qs, PlistValue(QByteArray("\x01")));
    // The values above went straight into the defaults, past the typed settings, so the store is
    // rebuilt to read them afresh.
    reloadSettings();
    const auto model = makeModel();
    EXPECT_EQ(model->step(), Step::tryIt);
    EXPECT_FALSE(model->deferredExample());
    EXPECT_FALSE(model->trustWasRevoked());
}

TEST_F(OnboardingModelTest, TryAppliesEachOutcome) {
    struct Case {
        const char* name;
        std::optional<FixOutcome> outcome; // none: the fix throws
        QString text, status;
        bool success, hasTried, canUndo;
    };
    const QString example = u"cant make 3pm, thurs?"_qs;
    // Success is changed or unchanged, and only changed leaves something to undo. A spelling-only
    // answer brings a corrected text but counts as a failure here, and the example stays as typed;
    // a thrown error puts its own message in the status.
    const Case cases[] = {
        {"changed", FixOutcome::changed(u"Can't make 3pm, Thursday?"_qs), u"Can't make 3pm, Thursday?"_qs,
         u"Ready to send."_qs, true, true, true},
        {"unchanged", FixOutcome::unchanged(), example, u"Already ready to send."_qs, true, true, false},
        {"spelling only", FixOutcome::spellingOnly(u"Cant make 3pm, thurs?"_qs), example,
         u"The connection isn't ready. Your text is safe. Try again."_qs, false, false, false},
        {"refused", FixOutcome::refused(), example, u"Try another short message."_qs, false, false, false},
        {"error", std::nullopt, example, u"Couldn't reach the connection."_qs, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset on each pass, as a success in an earlier case has stored 1 and false. Starting
        // from 0 and true makes both writes visible.
        settings->onboardingProgress.set(0);
        settings->onboardingDeferredDemo.set(true);
        if (c.outcome) {
            fix.answer(*c.outcome);
        } else {
            fix.fail(u"Couldn't reach the connection."_qs);
        }
        const auto model = makeModel();
        tryOnce(*model);
        EXPECT_EQ(model->tryItText(), c.text);
        EXPECT_EQ(model->tryItStatus(), Status::message(c.status, c.success));
        EXPECT_EQ(model->hasTried(), c.hasTried);
        EXPECT_EQ(model->canUndo(), c.canUndo);
        // A success counts as progress and forgets a skipped example.
        EXPECT_EQ(settings->onboardingProgress.value(), c.hasTried ? 1 : 0);
        EXPECT_EQ(settings->onboardingDeferredDemo.value(), !c.hasTried);
    }
}

TEST_F(OnboardingModelTest, TrySendsTheExampleUntrimmedWithATrimmedMessageRewrite) {
    fix.answer(FixOutcome::changed(u"Hello there."_qs));
    const auto model = makeModel();
    model->userEditedExample(u"  hello ther \n"_qs);
    tryOnce(*model);
    ASSERT_EQ(fix.calls().size(), 1u);
    // The fix gets the text twice: as typed in the first argument, trimmed inside the action.
    EXPECT_EQ(fix.calls()[0].text, u"  hello ther \n"_qs);
    EXPECT_EQ(fix.calls()[0].action, InlineAction::rewrite(RewriteInstruction::message(), u"hello ther"_qs));

    // Undo gives back exactly what was sent, once.
    model->undoTryIt();
    EXPECT_EQ(model->tryItText(), u"  hello ther \n"_qs);
    EXPECT_FALSE(model->canUndo());
    EXPECT_EQ(model->tryItStatus(), Status::message(u"Original restored."_qs, true));
    // The first undo used up the saved original, so the second one leaves "edited" alone. The edit
    // also put the status back to idle.
    model->userEditedExample(u"edited"_qs);
    model->undoTryIt();
    EXPECT_EQ(model->tryItText(), u"edited"_qs);
    EXPECT_EQ(model->tryItStatus(), Status::idle());
    EXPECT_TRUE(model->hasTried());
}

TEST_F(OnboardingModelTest, BlankExampleFailsAtOnceWithoutAFix) {
    const auto model = makeModel();
    for (const QString& blank : {u""_qs, u"  \n\t "_qs}) {
        model->userEditedExample(blank);
        model->runTryIt();
        // Read before the main loop runs: the blank check answers inside runTryIt() itself.
        EXPECT_EQ(model->tryItStatus(), Status::message(u"Type a short message first."_qs, false));
    }
    // Gives a fix wrongly started in the background the chance to show up before the calls are
    // counted.
    test::pumpMainLoop();
    EXPECT_TRUE(fix.calls().empty());
    // The failed check offers the local tools.
    accessibility().setTrusted(false);
    model->continueWithLocalTools();
    EXPECT_EQ(model->step(), Step::accessibility);
    EXPECT_TRUE(model->deferredExample());
    // Progress 1 with the deferred flag is what a later launch reads as skipped, not tried.
    EXPECT_TRUE(settings->onboardingDeferredDemo.value());
    EXPECT_EQ(settings->onboardingProgress.value(), 1);
}

TEST_F(OnboardingModelTest, LateResultsOfAnAbandonedTryAreIgnored) {
    struct Case {
        const char* name;
        std::function<void(OnboardingModel&)> interrupt;
        QString text;
        Status status;
    };
    const QString example = u"cant make 3pm, thurs?"_qs;
    // The first three drop the running try, so its answer must change neither text nor status. A
    // second runTryIt() while fixing does nothing, and the first answer still arrives.
    const Case cases[] = {
        {"edit", [](OnboardingModel& m) { m.userEditedExample(u"new text"_qs); }, u"new text"_qs,
         Status::idle()},
        {"undo", [](OnboardingModel& m) { m.undoTryIt(); }, example, Status::idle()},
        {"cancel (window closed)", [](OnboardingModel& m) { m.cancelTryIt(); }, example, Status::idle()},
        {"second try while fixing", [](OnboardingModel& m) { m.runTryIt(); }, u"Fixed."_qs,
         Status::message(u"Ready to send."_qs, true)},
    };
    // The last case succeeds and stores progress 1; a case added after it would no longer open at
    // the example unless the progress is reset.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fix.answer(FixOutcome::changed(u"Fixed."_qs), 2.0);
        // Calls pile up over the cases, so only the difference counts: one call per case, also
        // when runTryIt() came twice.
        const std::size_t callsBefore = fix.calls().size();
        const auto model = makeModel();
        model->runTryIt();
        test::pumpMainLoop();
        EXPECT_EQ(model->tryItStatus(), Status::fixing());
        c.interrupt(*model);
        wait(2.0);
        EXPECT_EQ(fix.calls().size(), callsBefore + 1);
        EXPECT_EQ(model->tryItText(), c.text);
        EXPECT_EQ(model->tryItStatus(), c.status);
    }
}

TEST_F(OnboardingModelTest, LateErrorOfAnAbandonedTryIsIgnoredAndANewerTryWins) {
    // Both delays run from time 0: the second try answers at 1.0, the first one fails at 3.0, when
    // the newer result is already shown.
    fix.fail(u"too late"_qs, 3.0);
    fix.answer(FixOutcome::unchanged(), 1.0);
    const auto model = makeModel();
    model->runTryIt();
    // Lets the first try take the failing entry; the script hands out answers in the order of the
    // calls.
    test::pumpMainLoop();
    model->userEditedExample(u"Second message."_qs);
    model->runTryIt();
    wait(1.0);
    EXPECT_EQ(model->tryItStatus(), Status::message(u"Already ready to send."_qs, true));
    wait(2.0);
    EXPECT_EQ(model->tryItStatus(), Status::message(u"Already ready to send."_qs, true));
}

TEST_F(OnboardingModelTest, ResultArrivingAfterTheStepChangedIsIgnored) {
    // The try stays running while the step moves on (a replay reached from the shell, for one).
    fix.answer(FixOutcome::changed(u"Fixed."_qs), 1.0);
    const auto model = makeModel();
    model->runTryIt();
    test::pumpMainLoop();
    // The answer is still 1.0 s away, so it comes in when the step is no longer the example; it
    // must neither replace the text nor count as a try.
    model->setStep(Step::done);
    wait(1.0);
    EXPECT_EQ(model->tryItText(), u"cant make 3pm, thurs?"_qs);
    EXPECT_FALSE(model->hasTried());
}

TEST_F(OnboardingModelTest, DestroyingTheModelDuringATryLeavesNothingRunning) {
    fix.answer(FixOutcome::changed(u"Fixed."_qs), 1.0);
    auto model = makeModel();
    model->startPolling();
    model->runTryIt();
    test::pumpMainLoop();
    // Drops the test's reference; a try or poll that held the model would keep it alive past this
    // line.
    model.reset();
    wait(1.0);
    test::pumpMainLoop();
    // The try's delay of 1.0 s has run out by now, so a timer still pending would point to a poll
    // that goes on.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(OnboardingModelTest, StepMovesAndProgressIsWritten) {
    fix.answer(FixOutcome::unchanged());
    accessibility().setTrusted(false);
    const auto model = makeModel();
    model->advance(); // nothing tried yet
    EXPECT_EQ(model->step(), Step::tryIt);
    tryOnce(*model);
    model->advance();
    EXPECT_EQ(model->step(), Step::accessibility);
    EXPECT_EQ(settings->onboardingProgress.value(), 1);
    model->advance(); // still not trusted
    EXPECT_EQ(model->step(), Step::accessibility);
    accessibility().setTrusted(true);
    model->advance();
    EXPECT_EQ(model->step(), Step::done);
    EXPECT_EQ(settings->onboardingProgress.value(), 2);

    // Start typing without trust goes back; with trust it finishes.
    int finished = 0;
    model->onFinished = [&] { ++finished; };
    accessibility().setTrusted(false);
    model->advance();
    EXPECT_EQ(model->step(), Step::accessibility);
    // Going back from done lowers the stored progress from 2 to 1, so a relaunch without trust
    // opens at accessibility too.
    EXPECT_EQ(settings->onboardingProgress.value(), 1);
    EXPECT_FALSE(settings->hasCompletedOnboarding.value());
    accessibility().setTrusted(true);
    model->refreshTrust();
    model->startPolling();
    // One advance finishes only from done, so the step must have returned there once trust was
    // seen again. Finishing also ends the polling started above.
    model->advance();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(settings->hasCompletedOnboarding.value());
    EXPECT_FALSE(model->isPolling());
}

TEST_F(OnboardingModelTest, ReplayWritesOnlyTheCompletion) {
    settings->onboardingProgress.set(2);
    settings->onboardingDeferredDemo.set(true);
    fix.answer(FixOutcome::refused());
    fix.answer(FixOutcome::changed(u"Fixed."_qs));
    const auto model = makeModel(true);
    tryOnce(*model);
    model->continueWithLocalTools();
    EXPECT_TRUE(model->deferredExample());
    EXPECT_EQ(model->step(), Step::done);
    model->advance();
    EXPECT_EQ(settings->onboardingProgress.value(), 2);
    EXPECT_TRUE(settings->onboardingDeferredDemo.value());
    EXPECT_TRUE(settings->hasCompletedOnboarding.value());
}

// The skip needs a failed message as the status; idle, fixing and success each leave the step
// alone.
TEST_F(OnboardingModelTest, LocalToolsOnlyAfterAFailure) {
    const auto model = makeModel();
    model->continueWithLocalTools(); // idle
    EXPECT_EQ(model->step(), Step::tryIt);
    fix.answer(FixOutcome::unchanged(), 1.0);
    model->runTryIt();
    test::pumpMainLoop();
    model->continueWithLocalTools(); // fixing
    EXPECT_EQ(model->step(), Step::tryIt);
    wait(1.0);
    model->continueWithLocalTools(); // a success
    EXPECT_EQ(model->step(), Step::tryIt);
    EXPECT_FALSE(model->deferredExample());
}

TEST_F(OnboardingModelTest, TrustPollMovesOnlyTheAccessibilityStep) {
    accessibility().setTrusted(false);
    settings->onboardingProgress.set(1);
    const auto model = makeModel();
    ASSERT_EQ(model->step(), Step::accessibility);
    model->startPolling();
    // Trust comes at 0.7 s, between two looks of the poll: the step is unchanged at 0.7 and has
    // moved by 1.0, after the remaining 0.3 s.
    desktop.schedule(0.7, [&] { accessibility().setTrusted(true); });
    wait(0.7);
    desktop.settle();
    EXPECT_EQ(model->step(), Step::accessibility); // not before the next tick
    wait(0.3);
    EXPECT_EQ(model->step(), Step::done);
    EXPECT_TRUE(model->trusted());

    // Trust lost on the done step changes nothing until the user moves on.
    accessibility().setTrusted(false);
    wait(1.0);
    EXPECT_EQ(model->step(), Step::done);
    EXPECT_FALSE(model->trusted());
    model->advance();
    EXPECT_EQ(model->step(), Step::accessibility);
}

TEST_F(OnboardingModelTest, DerivedTexts) {
    struct Case {
        bool zub, doubleTap;
        std::optional<KeyboardShortcut> shortcut;
        WritingMode mode;
        QString shortcutDescription, completion;
    };
    const KeyboardShortcut recorded{49, EventFlag::control | EventFlag::shift};
    // Built from displayText(), so the test fixes the sentence around the shortcut and not how the
    // keys are spelled.
    const QString press = u"Press "_qs + recorded.displayText();
    const QString hold =
        u"Hold right Ctrl in a text field, type what you want, press Return. Changes apply right "
        u"away; Shift + double-tap right Ctrl undoes."_qs;
    // The rows show what wins: a double tap comes before a recorded shortcut, the shortcut before
    // the menu hint. With the Zub setting on, the hold instruction is the completion, without the
    // mode's name, while the shortcut description still says to click.
    const Case cases[] = {
        {true, false, std::nullopt, WritingMode::message, u"Click Try it"_qs, hold},
        {false, true, recorded, WritingMode::code, u"Double-tap right Ctrl"_qs,
         u"Double-tap right Ctrl for “Code”."_qs},
        {false, false, recorded, WritingMode::write, press, press + u" for “Write”."_qs},
        {false, false, std::nullopt, WritingMode::prompt, u"Click Try it"_qs,
         u"Choose Text actions → Fix Focused Text from Tazel’s menu."_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.completion.toStdString());
        setZubExperience(c.zub);
        settings->doubleTapRightCommand.set(c.doubleTap);
        // An empty value clears what an earlier row recorded; the last row depends on that.
        shortcuts.setShortcut(HotkeyController::fixName, c.shortcut);
        settings->writingModes.setDefault(c.mode);
        const auto model = makeModel();
        EXPECT_EQ(model->shortcutDescription(), c.shortcutDescription);
        EXPECT_EQ(model->completionInstruction(), c.completion);
    }
}

} // namespace
} // namespace tazel
