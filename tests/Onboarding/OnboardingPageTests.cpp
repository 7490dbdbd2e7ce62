/*
 * Checks what the try-it page, the access illustration and the drawn key show in their states, and
 * in which colours. The page tests build a view over their own model, queue an answer on the
 * desk's `fix`, start a try and pump the main loop before they read the widgets. The illustration
 * tests put a bare card in a host window and move the desk's clock, so the loop can be read at
 * chosen times. Settings and preferences are set before the widget is built, except where a test
 * is about a change while it is shown.
 */
#include "App/Onboarding/OnboardingAccessIllustration.h"
#include "App/Onboarding/OnboardingAccessibilityPage.h"
#include "App/Onboarding/OnboardingCommandKey.h"
#include "App/Onboarding/OnboardingTryItPage.h"
#include "App/Onboarding/OnboardingView.h"
#include "TazelKit/Overlay/TazelButton.h"
#include "TazelKit/Overlay/TazelLoader.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "tests/Onboarding/OnboardingDesk.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

namespace tazel {
namespace {

using Step = OnboardingModel::Step;

// Read from the label's own palette, so a colour that is drawn some other way would not be noticed
// here.
QColor textColour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

// A view over a model of the test's own, shown in a window of its own.
class OnboardingPageTest : public test::OnboardingDesk {
protected:
    std::shared_ptr<OnboardingModel> model;
    std::unique_ptr<OnboardingView> view;

    // May be called again within a test: the old view goes before its model is replaced, and the
    // new one is built from the settings and preferences as they stand now. Activating the window
    // lets the editor take the focus, and the pump handles the show and activation events before a
    // test looks.
    void open(bool replay = true) {
        view.reset();
        model = makeModel(replay);
        view = std::make_unique<OnboardingView>(model, OnboardingLook::standard(preferences), accessibility(),
                                                clock);
        view->show();
        view->activateWindow();
        test::pumpMainLoop();
    }
    // The view goes while the desk it was built on is still whole, and the pump handles whatever
    // its end left queued.
    void TearDown() override {
        view.reset();
        test::pumpMainLoop();
    }
    OnboardingTryItPage& page() { return *view->tryItPage(); }
    // An answer queued without a delay has arrived when this returns; one queued with a delay
    // still needs `wait()`.
    void runTry() {
        model->runTryIt();
        test::pumpMainLoop();
    }
};

// Takes one page through idle, running, failed, succeeded and failed again, once for the drawn key
// and once for the text button. The order matters: the recovery menu is offered for the failure
// before the first success and not for the one after it.
TEST_F(OnboardingPageTest, TryItPageShowsEachPhase) {
    for (const bool doubleTap : {true, false}) {
        SCOPED_TRACE(doubleTap ? "drawn key" : "text button");
        // Set before `open()`, so that the view built there already has the control for this pass.
        settings->doubleTapRightCommand.set(doubleTap);
        open();
        QAbstractButton* tryControl = doubleTap ? static_cast<QAbstractButton*>(page().keyButton())
                                                : static_cast<QAbstractButton*>(page().tryButton());
        // Idle.
        EXPECT_EQ(page().status()->text(), u"Ready when you are"_qs);
        EXPECT_TRUE(page().companion()->isVisible());
        EXPECT_FALSE(page().loader()->isVisible());
        EXPECT_TRUE(tryControl->isVisible());
        EXPECT_EQ(tryControl->accessibleName(), u"Try it"_qs);
        // The two captions exclude each other: one goes with the drawn key, the other names the
        // shortcut beside the text button.
        EXPECT_EQ(page().keyCaption()->isVisible(), doubleTap);
        EXPECT_EQ(page().tryCaption()->isVisible(), !doubleTap);
        if (!doubleTap) {
            EXPECT_EQ(page().tryCaption()->text(), model->shortcutDescription());
        }
        EXPECT_FALSE(page().recovery()->isVisible());
        EXPECT_FALSE(page().undo()->isVisible());
        EXPECT_FALSE(page().continueButton()->isVisible());

        // Running.
        fix.answer(FixOutcome::refused(), 1.0);
        // The refusal was queued with a delay of one second, so after the pump the try is still
        // under way and the running state can be read. The `wait(1.0)` below lets the answer
        // arrive.
        tryControl->click();
        test::pumpMainLoop();
        EXPECT_EQ(page().status()->text(), u"Writing…"_qs);
        EXPECT_TRUE(page().loader()->isVisible());
        EXPECT_FALSE(page().companion()->isVisible());
        EXPECT_FALSE(tryControl->isEnabled());
        if (!doubleTap) {
            EXPECT_EQ(page().tryButton()->text(), u"Writing…"_qs);
        }

        // Failed before any success: the error colour, "Try again", the menu (one item without a
        // connection callback).
        wait(1.0);
        EXPECT_EQ(page().status()->text(), u"Try another short message."_qs);
        EXPECT_EQ(textColour(page().status()), TazelPalette::error());
        EXPECT_TRUE(tryControl->isEnabled());
        EXPECT_EQ(tryControl->accessibleName(), u"Try again"_qs);
        EXPECT_TRUE(page().recovery()->isVisible());
        // An ASSERT, because the next line indexes the list.
        ASSERT_EQ(page().recovery()->menu()->actions().size(), 1);
        EXPECT_EQ(page().recovery()->menu()->actions()[0]->text(), u"Set up local tools"_qs);

        // Succeeded: only "Continue", and "Undo" while the text can be restored.
        fix.answer(FixOutcome::changed(u"Can't make 3pm, Thursday?"_qs));
        // The refusal left this control enabled, so the second try starts with a click like the
        // first.
        tryControl->click();
        test::pumpMainLoop();
        EXPECT_EQ(textColour(page().status()), TazelPalette::agent());
        EXPECT_TRUE(page().continueButton()->isVisible());
        EXPECT_FALSE(tryControl->isVisible());
        EXPECT_FALSE(page().recovery()->isVisible());
        EXPECT_TRUE(page().undo()->isVisible());
        // Undo brings back the text the try replaced, here the example, and is then no longer
        // offered.
        page().undo()->click();
        test::pumpMainLoop();
        EXPECT_FALSE(page().undo()->isVisible());
        EXPECT_EQ(page().editor()->toPlainText(), u"cant make 3pm, thurs?"_qs);

        // A later failure shows its message but no menu.
        fix.answer(FixOutcome::refused());
        // After a success the try control is hidden, so this try has to be started on the model.
        model->runTryIt();
        test::pumpMainLoop();
        EXPECT_EQ(page().status()->text(), u"Try another short message."_qs);
        EXPECT_FALSE(page().recovery()->isVisible());
    }
}

// Text goes from the editor to the model and back again. Setting it anew on the way back would
// throw the caret to the start, which the position check would catch.
TEST_F(OnboardingPageTest, EditorWritesThroughTheModelAndKeepsItsCaret) {
    open();
    QPlainTextEdit& editor = *page().editor();
    editor.setFocus();
    QTextCursor cursor = editor.textCursor();
    // Position 4 lies just behind "cant", so the apostrophe gives "cant'" and the caret should end
    // at 5.
    cursor.setPosition(4);
    editor.setTextCursor(cursor);
    editor.insertPlainText(u"'"_qs);
    EXPECT_EQ(model->tryItText(), u"cant' make 3pm, thurs?"_qs);
    test::pumpMainLoop();
    // The model's own text came back: the caret stays after the typed character.
    EXPECT_EQ(editor.textCursor().position(), 5);

    fix.answer(FixOutcome::changed(u"Can't make it."_qs));
    runTry();
    EXPECT_EQ(editor.toPlainText(), u"Can't make it."_qs);

    // Return in the editor is a line break, not "Continue".
    ASSERT_TRUE(model->hasTried());
    // The try comes first because "Continue" is offered only after a success; without it, a Return
    // that leaves the step alone would prove nothing.
    ASSERT_TRUE(editor.hasFocus());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&editor, &press);
    test::pumpMainLoop();
    EXPECT_EQ(model->step(), Step::tryIt);
    // The break stands at the very end, so the caret was behind the last character once the fix
    // had replaced the text.
    EXPECT_EQ(model->tryItText(), u"Can't make it.\n"_qs);
    // Elsewhere Return runs "Continue".
    page().continueButton()->setFocus();
    // `sendEvent` does not take ownership, so the same event on the stack can be sent a second
    // time.
    QApplication::sendEvent(page().continueButton(), &press);
    EXPECT_NE(model->step(), Step::tryIt);
}

TEST_F(OnboardingPageTest, IncreasedContrastDrawsCaptionsInInkAndDarkerBorders) {
    for (const bool contrast : {false, true}) {
        SCOPED_TRACE(contrast ? "increased" : "standard");
        // Written straight to the field, as the view that `open()` builds next reads it. The end
        // of the test uses the setter instead, which has to reach a view that is already open.
        preferences->increasedContrastValue = contrast;
        open();
        const QColor caption = contrast ? TazelPalette::ink() : TazelPalette::secondary();
        for (const QLabel* label : {page().status(), page().keyCaption(), page().dataUseNote()}) {
            EXPECT_EQ(textColour(label), caption) << label->text().toStdString();
        }
        EXPECT_EQ(page().editorBorder(),
                  contrast ? TazelPalette::withOpacity(TazelPalette::ink(), 0.6) : TazelPalette::rule());
        for (const QLabel* label : view->accessibilityPage()->captions()) {
            EXPECT_EQ(textColour(label), caption) << label->text().toStdString();
        }
        const OnboardingAccessIllustration& card = *view->accessibilityPage()->illustration();
        EXPECT_EQ(card.cardBorder(),
                  contrast ? QColor::fromRgbF(0.4, 0.4, 0.4) : TazelPalette::neutralEdge());
        EXPECT_EQ(card.trackBorder(), TazelPalette::withOpacity(Qt::black, contrast ? 0.5 : 0.08));
        EXPECT_EQ(OnboardingCommandKey::faceBorder(contrast),
                  contrast ? QColor::fromRgbF(0.35f, 0.35f, 0.35f) : TazelPalette::neutralEdge());
    }
    // A change of the setting while the window is open repaints in the new colours.
    preferences->setIncreasedContrast(false);
    // The last pass left contrast on, so switching it off is a real change and the status must go
    // from ink back to the secondary colour.
    test::pumpMainLoop();
    EXPECT_EQ(textColour(page().status()), TazelPalette::secondary());
    test::pumpMainLoop();
}

// The illustration in a shown window of its own.
class IllustrationTest : public test::OnboardingDesk {
protected:
    // Parent of the card, and so its owner: a card that a test does not delete goes with the host.
    QWidget host;
    OnboardingAccessIllustration* card = nullptr;

    // Without a preview the card runs its loop; with one it stands still at that progress. A test
    // that wants a second card deletes the first, as the host would otherwise hold both.
    void make(std::optional<double> preview = std::nullopt) {
        card = new OnboardingAccessIllustration(OnboardingLook::standard(preferences),
                                                TazelPalette::neutralEdge(), clock, preview, &host);
        host.show();
        test::pumpMainLoop();
    }
    // Moves the clock to `seconds` after the card was shown.
    void at(double seconds) { wait(seconds - clock.uptimeSeconds()); }
};

// The times probe two rounds of 3.3 s. 4.4 is 1.1 s into the second round, where the switch is
// already on; 3.2 falls after the switch-off at 3.0 in the first, and 3.8 is 0.5 s into the
// second, still off.
TEST_F(IllustrationTest, SwitchLoopsEveryThreePointThreeSeconds) {
    make();
    ASSERT_TRUE(card->isLooping());
    struct Case {
        double at;
        bool on;
    };
    for (const Case c :
         {Case{0.5, false}, {2.0, true}, {3.2, false}, {3.8, false}, {4.4, true}, {6.2, true}}) {
        at(c.at);
        EXPECT_EQ(card->isOn(), c.on) << c.at;
    }
    // Each change eases over 0.3 s from the moment it was due.
    at(6.3 + 0.15);
    // The second round began at 3.3, so 6.3 is its switch-off, 3.0 s in. Half way through the ease
    // the drawn value must lie between the ends; the wide bounds leave the curve open. At 6.6 it
    // has reached 0.
    EXPECT_GT(card->drawnProgress(), 0.2);
    EXPECT_LT(card->drawnProgress(), 0.8);
    at(6.3 + 0.3);
    EXPECT_DOUBLE_EQ(card->drawnProgress(), 0.0);
    // Hidden, it stops.
    host.hide();
    // Only the host is hidden; the card has to notice through its parent.
    EXPECT_FALSE(card->isLooping());
}

TEST_F(IllustrationTest, ReduceMotionHoldsTheSwitchOnAndRestartsTheLoopWhenLifted) {
    make();
    at(0.5);
    // At 0.5 s the switch is still off, so a progress of 1 shows that it was moved on rather than
    // frozen where it stood.
    preferences->setReduceMotion(true);
    EXPECT_FALSE(card->isLooping());
    EXPECT_DOUBLE_EQ(card->progress(), 1.0);
    at(3.0);
    EXPECT_DOUBLE_EQ(card->drawnProgress(), 1.0);
    // A card that holds still must not leave a timer running to wake it.
    EXPECT_EQ(clock.pendingTimers(), 0u);

    preferences->setReduceMotion(false);
    EXPECT_TRUE(card->isLooping());
    EXPECT_FALSE(card->isOn());
    // The loop begins a new round at 3.0, off at first, so the switch is due on again by 4.1.
    at(3.0 + 1.1);
    EXPECT_TRUE(card->isOn());
}

TEST_F(IllustrationTest, StillWhenReduceMotionIsOnOrAPreviewIsGiven) {
    preferences->reduceMotionValue = true;
    make();
    EXPECT_FALSE(card->isLooping());
    EXPECT_DOUBLE_EQ(card->drawnProgress(), 1.0);
    preferences->reduceMotionValue = false;
    // Deleting a child takes it out of its parent, so the host can be given the next card.
    delete card;
    make(0.25);
    EXPECT_FALSE(card->isLooping());
    // After 2 s a looping card would be on, so 0.25 shows that the preview holds.
    at(2.0);
    EXPECT_DOUBLE_EQ(card->drawnProgress(), 0.25);
    EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Pins the two ends of the track's gradient, progress 0 for off and 1 for on; the colours between
// are left open.
TEST(OnboardingIllustrationColours, TrackTurnsFromBeigeToOrange) {
    EXPECT_EQ(OnboardingAccessIllustration::trackTop(0), QColor::fromRgbF(0.88, 0.84, 0.78));
    EXPECT_EQ(OnboardingAccessIllustration::trackBottom(0), QColor::fromRgbF(0.84, 0.78, 0.70));
    EXPECT_EQ(OnboardingAccessIllustration::trackTop(1), QColor::fromRgbF(1.0, 0.72, 0.28));
    EXPECT_EQ(OnboardingAccessIllustration::trackBottom(1), QColor::fromRgbF(0.93, 0.49, 0.04));
}

TEST(OnboardingKeyButton, PressedKeyMovesDownUnlessDisabled) {
    OnboardingKeyButton key([] { return false; }, TazelPalette::agent());
    EXPECT_EQ(key.pressOffset(), 0);
    // `setDown` puts the key in its pressed state without a mouse event, so the offset can be read
    // without showing the widget.
    key.setDown(true);
    EXPECT_EQ(key.pressOffset(), 3);
    key.setEnabled(false);
    EXPECT_EQ(key.pressOffset(), 0);
}

} // namespace
} // namespace tazel
