/*
 * Runs the onboarding through its window controller: which model and window a show creates or
 * keeps, what closing stops, when the hotkey is wanted, and what the pages say for given settings.
 * A test sets the desk's settings, access and answers, calls `show()`, pumps the main loop and
 * then reads the pages of the current window. A plain show of an open window keeps its model,
 * while a replay, or a plain show after a close, builds a new one. Several tests also save
 * pictures of the pages for a person to look at.
 */
#include "App/Onboarding/OnboardingAccessIllustration.h"
#include "App/Onboarding/OnboardingAccessibilityPage.h"
#include "App/Onboarding/OnboardingCommandKey.h"
#include "App/Onboarding/OnboardingDonePage.h"
#include "App/Onboarding/OnboardingTryItPage.h"
#include "App/Onboarding/OnboardingView.h"
#include "App/Onboarding/OnboardingWindowController.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "TazelKit/Overlay/TazelButton.h"
#include "TazelKit/Overlay/TazelLoader.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "tests/Onboarding/OnboardingDesk.h"
#include "tests/Onboarding/OnboardingShots.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

namespace tazel {
namespace {

using Step = OnboardingModel::Step;

class OnboardingWindowTest : public test::OnboardingDesk {
protected:
    std::unique_ptr<OnboardingWindowController> controller;

    // Builds the controller on the desk's services but shows nothing: there is no window or model
    // to look at until a test calls `show()`.
    void SetUp() override {
        controller = std::make_unique<OnboardingWindowController>(
            OnboardingWindowController::Services{*settings, defaults(), shortcuts, accessibility(), clock,
                                                 preferences},
            fix.function());
    }
    // The controller goes before the desk whose settings, clock and access it was given, and the
    // pump handles what closing its window left queued.
    void TearDown() override {
        controller.reset();
        test::pumpMainLoop();
    }

    // These look the object up on each call, because `show()` may have put a new window and model
    // in place. They need an earlier `show()`; a reference kept across a replay would still mean
    // the old page.
    OnboardingView& view() { return *controller->window()->content(); }
    OnboardingTryItPage& tryIt() { return *view().tryItPage(); }
    OnboardingAccessibilityPage& access() { return *view().accessibilityPage(); }
    OnboardingDonePage& done() { return *view().donePage(); }
    OnboardingModel& model() { return *controller->model(); }
    // A plain show of a closed window: a new model from the stored progress.
    void reopen() {
        // Closing comes first because a plain show of an open window would keep its old model, and
        // changed settings would not be read. Before the first show there is no window to close.
        if (controller->window()) {
            controller->window()->close();
        }
        controller->show(false);
        test::pumpMainLoop();
    }
    // Pumps first, so that changes still queued are in the picture. The name becomes the file
    // name, so a repeated one replaces the earlier picture.
    void shot(const char* name) {
        test::pumpMainLoop();
        test::saveOnboardingShot(*controller->window(), QString::fromLatin1(name));
    }
};

// Checks nothing; it only saves pictures. The steps form one run through the flow, each starting
// from the state the one before left, so moving one changes the pictures after it.
TEST_F(OnboardingWindowTest, Shots) {
    accessibility().setTrusted(false);
    controller->show(false);
    test::pumpMainLoop();
    shot("try-it-key");
    settings->doubleTapRightCommand.set(false);
    // The setting changed under an open view, so the view is told to read it again before the
    // picture is taken.
    view().refresh();
    shot("try-it-button");
    settings->doubleTapRightCommand.set(true);
    // The delay of one second keeps the try running while its picture is taken; the `wait(1.0)`
    // after it brings the refusal.
    fix.answer(FixOutcome::refused(), 1.0);
    model().runTryIt();
    test::pumpMainLoop();
    shot("try-it-fixing");
    wait(1.0);
    controller->onOpenConnection = [] {};
    // The window is already open, so its model is given the callback as well. With a callback the
    // recovery menu has a second item, "Use your own key".
    model().onOpenConnection = [] {};
    shot("try-it-failed");
    fix.answer(FixOutcome::changed(u"Can’t make 3pm, Thursday?"_qs));
    model().runTryIt();
    test::pumpMainLoop();
    shot("try-it-succeeded");
    model().advance();
    shot("accessibility-first-run");
    wait(1.2);
    shot("accessibility-first-run-on");
    wait(0.15);
    shot("accessibility-switch-easing");
    preferences->setIncreasedContrast(true);
    shot("accessibility-contrast");
    preferences->setIncreasedContrast(false);
    preferences->setReduceMotion(true);
    shot("accessibility-reduce-motion");
    preferences->setReduceMotion(false);
    accessibility().setTrusted(true);
    // Gives the open page time to notice that access has arrived and to move on to the done page
    // by itself.
    wait(0.5);
    shot("done");
    preferences->setIncreasedContrast(true);
    shot("done-contrast");
}

// With the local tools as the connection the try-it page offers an example they mend, says what
// they did, and the done page says what the double tap does with them.
TEST_F(OnboardingWindowTest, TheLocalToolsPagesSayWhatTheyDo) {
    // Experience and connection are set before the show, because the model picks its example text
    // when it is built.
    setZubExperience(false);
    settings->providerChoice.set(ProviderChoice::local);
    // With access already granted, `advance()` further down goes from the try-it page straight to
    // the done page.
    accessibility().setTrusted(true);
    controller->show(false);
    test::pumpMainLoop();
    EXPECT_EQ(tryIt().editor()->toPlainText(), OnboardingModel::localToolsExample);
    EXPECT_EQ(tryIt().dataUseNote()->text(),
              u"This text stays on this computer: Tazel\u2019s local tools fix its spelling."_qs);
    shot("local-try-it");
    fix.answer(FixOutcome::spellingOnly(u"running late, see you at the cafe?"_qs));
    model().runTryIt();
    test::pumpMainLoop();
    EXPECT_EQ(model().tryItStatus(),
              OnboardingModel::TryItStatus::message(u"Fixed spelling, on this computer."_qs, true));
    EXPECT_EQ(tryIt().editor()->toPlainText(), u"running late, see you at the cafe?"_qs);
    shot("local-try-it-fixed");
    model().advance();
    test::pumpMainLoop();
    // An ASSERT, because the instruction below is read from the done page and means nothing if the
    // flow stopped earlier.
    ASSERT_EQ(model().step(), OnboardingModel::Step::done);
    EXPECT_EQ(done().instruction()->text(),
              u"Double-tap right Ctrl to fix spelling with the local tools."_qs);
    shot("local-done");
}

// Sends Return to the window as the focused widget would pass it on.
void pressReturn(QWidget& target) {
    // Only the press is sent, with no release. `sendEvent` has handled it by the time it returns,
    // so callers can check the result without pumping.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
}

TEST_F(OnboardingWindowTest, WindowIsAFixedLightTazelWindow) {
    controller->show(false);
    test::pumpMainLoop();
    OnboardingWindow& window = *controller->window();
    EXPECT_EQ(window.windowTitle(), u"Tazel"_qs);
    EXPECT_EQ(window.size(), QSize(520, 500));
    // Equal limits are what keep the window from being resized, whatever its frame offers.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.palette().color(QPalette::Window), TazelPalette::paper());
    EXPECT_EQ(view().palette().color(QPalette::WindowText), TazelPalette::ink());
    EXPECT_TRUE(window.isActiveWindow());
    EXPECT_TRUE(model().isPolling());
}

TEST_F(OnboardingWindowTest, PlainShowOfAnOpenWindowKeepsModelAndText) {
    controller->show(false);
    test::pumpMainLoop();
    // Holding the first model keeps its address in use, so equal pointers below really mean the
    // same object and not a new one in the same place.
    const std::shared_ptr<OnboardingModel> first = controller->model();
    OnboardingWindow* window = controller->window();
    // Words of the user's own, so that a model built anew would show itself by bringing the
    // example back.
    tryIt().editor()->setPlainText(u"my own words"_qs);
    controller->show(false);
    test::pumpMainLoop();
    EXPECT_EQ(controller->model(), first);
    EXPECT_EQ(controller->window(), window);
    EXPECT_EQ(model().tryItText(), u"my own words"_qs);
    EXPECT_EQ(tryIt().editor()->toPlainText(), u"my own words"_qs);
}

TEST_F(OnboardingWindowTest, ReplayWhileOpenStopsTheOldModelBeforeItsWindowCloses) {
    // Progress 1 leads to the accessibility page while access is missing and past it to the done
    // page once access is granted, as it is here.
    settings->onboardingProgress.set(1);
    controller->show(false);
    test::pumpMainLoop();
    ASSERT_EQ(model().step(), Step::done);
    // Back to the example so that a try can run.
    model().setStep(Step::tryIt);
    // Two seconds of delay leave the try unfinished when the replay comes.
    fix.answer(FixOutcome::changed(u"late"_qs), 2.0);
    model().runTryIt();
    test::pumpMainLoop();
    const std::shared_ptr<OnboardingModel> old = controller->model();
    OnboardingWindow* oldWindow = controller->window();
    ASSERT_TRUE(old->isTrying());
    ASSERT_TRUE(old->isPolling());

    // Looks at the model at the very moment the old window gets its close event; afterwards it
    // would be stopped in either order and prove nothing. The flags start as true, so they fail
    // too if no close is seen.
    struct CloseWatch : QObject {
        std::shared_ptr<OnboardingModel> model;
        bool sawClose = false, tryingAtClose = true, pollingAtClose = true;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Close) {
                sawClose = true;
                tryingAtClose = model->isTrying();
                pollingAtClose = model->isPolling();
            }
            // False passes the event on, so the window closes as it would without the filter.
            return false;
        }
    } watch;
    watch.model = old;
    oldWindow->installEventFilter(&watch);

    controller->show(true);
    test::pumpMainLoop();
    EXPECT_TRUE(watch.sawClose);
    EXPECT_FALSE(watch.tryingAtClose);
    EXPECT_FALSE(watch.pollingAtClose);
    // The test still holds the old model, so the new one cannot have its address.
    EXPECT_NE(controller->model(), old);
    EXPECT_TRUE(model().replay());
    EXPECT_EQ(model().step(), Step::tryIt);
    EXPECT_TRUE(controller->window()->isVisible());
    // Takes the clock past the moment the late answer falls due. The old model must ignore it: its
    // text stays the example and does not become "late".
    wait(2.0);
    EXPECT_EQ(old->tryItText(), u"cant make 3pm, thurs?"_qs);
}

TEST_F(OnboardingWindowTest, ClosingDuringATryLeavesNoTimerAndIgnoresTheResult) {
    controller->show(false);
    // The answer is due after two seconds, well after the window has closed.
    fix.answer(FixOutcome::changed(u"late"_qs), 2.0);
    model().runTryIt();
    test::pumpMainLoop();
    controller->window()->close();
    test::pumpMainLoop();
    // Closing ends the try at once: polling stops and the status returns to idle, before the
    // answer is due. The model can still be asked, as the controller keeps it.
    EXPECT_FALSE(model().isPolling());
    EXPECT_EQ(model().tryItStatus(), OnboardingModel::TryItStatus::idle());
    wait(2.0);
    EXPECT_EQ(model().tryItText(), u"cant make 3pm, thurs?"_qs);
    // A timer left over from polling or from the try would be counted here, even if it no longer
    // had any effect.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // The window and model are kept; the next plain show builds both anew from the progress.
    const std::shared_ptr<OnboardingModel> closed = controller->model();
    controller->show(false);
    EXPECT_NE(controller->model(), closed);
}

// Three things must hold together: the window is shown, it is the active one, and the step is the
// try-it page. The test takes them away one at a time.
TEST_F(OnboardingWindowTest, WantsTheHotkeyOnlyOnTheKeyTryItWindow) {
    EXPECT_FALSE(controller->wantsHotkey());
    controller->show(false);
    test::pumpMainLoop();
    EXPECT_TRUE(controller->wantsHotkey());

    // Another window takes the activation while the onboarding stays visible on the same step, so
    // only the loss of activation can explain the change.
    QWidget other;
    other.show();
    other.activateWindow();
    test::pumpMainLoop();
    EXPECT_FALSE(controller->wantsHotkey());

    // A plain show of the open window brings it to the front again without touching its model or
    // step.
    controller->show(false);
    test::pumpMainLoop();
    EXPECT_TRUE(controller->wantsHotkey());
    for (const Step step : {Step::accessibility, Step::done}) {
        model().setStep(step);
        EXPECT_FALSE(controller->wantsHotkey());
    }
    // Puts the step back first, so that closing alone must be the reason the hotkey is no longer
    // wanted.
    model().setStep(Step::tryIt);
    controller->window()->close();
    EXPECT_FALSE(controller->wantsHotkey());
}

TEST_F(OnboardingWindowTest, UseYourOwnKeyClosesTheWindowFirst) {
    std::vector<bool> visibleAtCallback;
    // Records whether the window is visible each time the callback runs. It is set before the
    // show, so the menu has its second item from the start.
    controller->onOpenConnection = [&] { visibleAtCallback.push_back(controller->window()->isVisible()); };
    controller->show(false);
    fix.answer(FixOutcome::refused());
    model().runTryIt();
    test::pumpMainLoop();
    const QList<QAction*> items = tryIt().recovery()->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), u"Set up local tools"_qs);
    EXPECT_EQ(items[1]->text(), u"Use your own key"_qs);
    // The callback runs within the trigger. A list holding one false proves two things: it ran
    // exactly once, and the window was already hidden by then.
    items[1]->trigger();
    EXPECT_EQ(visibleAtCallback, std::vector<bool>{false});
}

TEST_F(OnboardingWindowTest, FinishingSetsCompletionAndClosesTheWindow) {
    for (const bool replay : {false, true}) {
        SCOPED_TRACE(replay ? "replay" : "first run");
        // The first pass sets completion, so it is cleared here or the second pass would start
        // with the result it checks for.
        settings->hasCompletedOnboarding.set(false);
        settings->onboardingProgress.set(replay ? 0 : 2);
        controller->show(replay);
        test::pumpMainLoop();
        // Stored progress 2 opens a first run on the done page. A replay opens on the try-it page,
        // so there the step is set by hand.
        if (replay) {
            model().setStep(Step::done);
            test::pumpMainLoop();
        }
        ASSERT_EQ(view().currentPage(), view().donePage());
        // Sent to the view itself and not to a button, so the view must pass Return on to the
        // page's main action.
        pressReturn(view());
        EXPECT_TRUE(settings->hasCompletedOnboarding.value());
        EXPECT_FALSE(controller->window()->isVisible());
        EXPECT_FALSE(model().isPolling());
    }
}

TEST_F(OnboardingWindowTest, TrustArrivingMovesToTheDonePageWithoutAClick) {
    accessibility().setTrusted(false);
    settings->onboardingProgress.set(1);
    controller->show(false);
    test::pumpMainLoop();
    ASSERT_EQ(view().currentPage(), view().accessibilityPage());
    // Access arrives while the test waits, as if granted in the desktop's own panel. The further
    // 0.3 s lets the open page notice; no button is pressed.
    desktop.schedule(0.2, [&] { accessibility().setTrusted(true); });
    wait(0.2);
    desktop.settle();
    wait(0.3);
    EXPECT_EQ(view().currentPage(), view().donePage());
}

TEST_F(OnboardingWindowTest, TurnOnAsksOnceThenOpensTheDesktopsPanel) {
    accessibility().setTrusted(false);
    settings->onboardingProgress.set(1);
    controller->show(false);
    test::pumpMainLoop();
    // Return on the accessibility page acts as "Turn On". One press must show the prompt once and
    // open the settings once.
    pressReturn(view());
    EXPECT_EQ(accessibility().promptsShown(), 1);
    EXPECT_EQ(accessibility().permissionSettingsOpened(), 1);
    // Asking is not being granted: as long as access is missing, the flow stays on this page.
    EXPECT_EQ(model().step(), Step::accessibility);
}

TEST_F(OnboardingWindowTest, AccessibilityPageSaysWhenAccessWasLost) {
    for (const bool revoked : {false, true}) {
        // Missing access after a completed onboarding counts as lost and changes the heading;
        // before completion it is an ordinary first run. The instruction, button and hint are the
        // same for both.
        settings->hasCompletedOnboarding.set(revoked);
        settings->onboardingProgress.set(1);
        accessibility().setTrusted(false);
        reopen();
        ASSERT_EQ(view().currentPage(), view().accessibilityPage());
        EXPECT_EQ(access().heading()->text(), revoked ? u"Let’s reconnect."_qs : u"Wherever you type."_qs);
        // The desktop's one switch, and the restart that applications started before may need.
        EXPECT_EQ(access().instruction()->text(), u"Turn on assistive technologies for this desktop."_qs);
        EXPECT_EQ(access().turnOnButton()->text(), u"Turn On"_qs);
        EXPECT_TRUE(access().restartHint()->isVisible());
        EXPECT_EQ(access().restartHint()->text(),
                  u"If your apps don’t respond, restart them once access is on."_qs);
        shot(revoked ? "accessibility-revoked" : "accessibility-first-run");
    }
}

TEST_F(OnboardingWindowTest, DataUseNoteFollowsTheExperienceAndTheConnection) {
    struct Case {
        bool zub;
        ProviderChoice choice;
        const char16_t* start;
    };
    // The first row pairs the local choice with `zub` on, yet the note speaks of sending text
    // away, so `zub` outranks the connection. Where a note goes on after the given text, only its
    // start is checked.
    const Case cases[] = {
        {true, ProviderChoice::local, u"Tazel sends eligible text and context to Marrowby"},
        {false, ProviderChoice::managed,
         u"This example goes to Tazel and Anthropic.\nUp to 2,000 free AI calls"},
        {false, ProviderChoice::auto_,
         u"When you try it, this text goes to Anthropic using your saved API key; the local tools fix "
         u"spelling "
         u"when it cannot answer."},
        {false, ProviderChoice::claude,
         u"When you try it, this text goes to Anthropic using your saved API key."},
        {false, ProviderChoice::local,
         u"This text stays on this computer: Tazel’s local tools fix its spelling."},
    };
    for (const Case& c : cases) {
        setZubExperience(c.zub);
        settings->providerChoice.set(c.choice);
        // A replay builds a new model even while the window is open, so the changed settings are
        // read without a close in between.
        controller->show(true);
        test::pumpMainLoop();
        EXPECT_TRUE(tryIt().dataUseNote()->text().startsWith(QString::fromUtf16(c.start)))
            << tryIt().dataUseNote()->text().toStdString();
    }
}

TEST_F(OnboardingWindowTest, BehaviourLineFollowsTheExperienceAndTheBackgroundBehaviour) {
    struct Case {
        bool zub;
        BackgroundBehavior behavior;
        const char16_t* text;
    };
    // The first row has the background behaviour off and still promises fixes during a pause, so
    // here too `zub` outranks the setting. The other rows show one line for each behaviour with
    // `zub` off.
    const Case cases[] = {
        {true, BackgroundBehavior::off,
         u"Tazel fixes typos as you pause. Double-tap right Ctrl to fix a field now. Hold it to ask for a "
         u"change or "
         u"a question."},
        {false, BackgroundBehavior::off, u"Tazel waits for your shortcut. Password fields are excluded."},
        {false, BackgroundBehavior::prepare,
         u"Tazel prepares your shortcut after a pause. Your text changes only when you ask."},
        {false, BackgroundBehavior::suggest,
         u"Once access is enabled, Tazel suggests fixes after a pause. You choose what to apply."},
        {false, BackgroundBehavior::auto_,
         u"Once access is enabled, fixes apply after you pause typing. Change this in Writing settings."},
    };
    // Access stays missing, because with it the flow would move on to the done page.
    accessibility().setTrusted(false);
    for (const Case& c : cases) {
        setZubExperience(c.zub);
        settings->setBackgroundBehavior(c.behavior);
        controller->show(true);
        // A replay opens on the try-it page, so the step is set by hand to reach the line under
        // test.
        model().setStep(Step::accessibility);
        test::pumpMainLoop();
        EXPECT_EQ(access().behaviourLine()->text(), QString::fromUtf16(c.text));
    }
}

TEST_F(OnboardingWindowTest, DonePageForDeferredExampleAndDoubleTap) {
    struct Case {
        bool deferred, doubleTap;
        QString heading, instruction, note;
    };
    // With a deferred example the texts are the same whether or not the double tap is on; only the
    // figure differs. In the last row the empty instruction means "whatever the model says", and
    // the empty note means that the label is hidden.
    const Case cases[] = {
        {true, true, u"Local tools are ready."_qs, u"Try 20% of 85, then use your shortcut."_qs,
         u"AI can wait until you’re connected."_qs},
        {true, false, u"Local tools are ready."_qs, u"Try 20% of 85, then use your shortcut."_qs,
         u"AI can wait until you’re connected."_qs},
        {false, true, u"You’re ready."_qs, u"Double-tap right Ctrl for “Message”."_qs,
         u"Hold right Ctrl for more. Add Shift to undo."_qs},
        {false, false, u"You’re ready."_qs, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading.toStdString() + (c.doubleTap ? " double-tap" : ""));
        settings->doubleTapRightCommand.set(c.doubleTap);
        shortcuts.setShortcut(HotkeyController::fixName, KeyboardShortcut{49, EventFlag::control});
        // With access granted, progress 1 opens on the done page, and `reopen()` makes a new model
        // read this row's settings.
        settings->onboardingProgress.set(1);
        settings->onboardingDeferredDemo.set(c.deferred);
        reopen();
        ASSERT_EQ(view().currentPage(), view().donePage());
        EXPECT_EQ(done().heading()->text(), c.heading);
        EXPECT_EQ(done().subtitle()->text(), u"Tazel lives in your system tray."_qs);
        EXPECT_EQ(done().instruction()->text(),
                  c.instruction.isEmpty() ? model().completionInstruction() : c.instruction);
        EXPECT_EQ(done().note()->isVisible(), !c.note.isEmpty());
        if (!c.note.isEmpty()) {
            EXPECT_EQ(done().note()->text(), c.note);
        }
        // Exactly one figure is shown: the single key for the double tap, the keyboard for a
        // shortcut.
        EXPECT_EQ(done().keyFigure()->isVisible(), c.doubleTap);
        EXPECT_EQ(done().keyboardFigure()->isVisible(), !c.doubleTap);
        if (c.deferred) {
            // The two deferred rows share their heading and texts, so they need names of their
            // own, or the second picture would replace the first.
            shot(c.doubleTap ? "done-deferred" : "done-deferred-keyboard");
        }
    }
}

} // namespace
} // namespace tazel
