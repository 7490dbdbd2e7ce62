/*
 * Follows the small pill that offers a text correction next to a field, from its placement to its
 * buttons and timers. Static functions for the frame and the review height are tested with plain
 * numbers. The fixture then drives the controller with a fake scheduler and fader, and finds
 * buttons by object name in the panel's current content. A pill starts collapsed, and its review
 * button opens a card holding the action and close buttons. Screen y grows upwards, so "under the
 * field" means a smaller y.
 */
#include "TazelKit/Overlay/CommandPillButton.h"
#include "TazelKit/Overlay/FixPillController.h"
#include "TazelKit/Overlay/FixReviewView.h"
#include "TazelKit/Overlay/OverlayFont.h"
#include "TazelKit/Overlay/OverlayText.h"
#include "tests/Common/OverlayFakes.h"
#include "tests/Common/OverlayShots.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

namespace tazel {
namespace {

const QRectF field(400, 500, 300, 24);

TEST(FixPillFrame, HangsUnderTheFieldsRightEnd) {
    const QRectF visible(0, 0, 1440, 875);
    struct Case {
        const char* name;
        QSizeF size;
        QRectF field;
        QRectF frame;
    };
    // The pill is right-aligned with the field and 2 points below it: 700 - 110 = 590 and 500 - 2
    // - 40 = 458. For the field at y 30 that would give -12, so the pill goes above instead, at 54
    // + 2 = 56. Sideways it keeps 4 points from the screen's edges: 1440 - 4 - 110 = 1326.
    const Case cases[] = {
        {"under the field", QSizeF(110, 40), field, QRectF(590, 458, 110, 40)},
        {"near the bottom: above the field", QSizeF(110, 40), QRectF(400, 30, 300, 24),
         QRectF(590, 56, 110, 40)},
        {"field at the left edge", QSizeF(110, 40), QRectF(0, 500, 60, 24), QRectF(4, 458, 110, 40)},
        {"field past the right edge", QSizeF(110, 40), QRectF(1300, 500, 300, 24),
         QRectF(1326, 458, 110, 40)},
        {"field at the top edge", QSizeF(110, 40), QRectF(400, 860, 300, 40), QRectF(590, 818, 110, 40)},
        {"taller than the screen: bottom bound wins", QSizeF(110, 1000), field, QRectF(590, 4, 110, 1000)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixPillController::frame(c.size, c.field, visible), c.frame) << c.name;
    }
}

TEST(FixReviewHeight, GrowsWithTheTextsBetweenItsBounds) {
    const QFont font = overlayFont(FixReviewView::textPoints);
    // Each text is rounded up on its own before adding, which can differ from rounding the sum:
    // two heights of 30.4 give 62, not 61.
    const auto rounded = [&](const QString& text) {
        return std::ceil(OverlayText::wrappedHeight(text, font, FixReviewView::cardWidth, 0));
    };
    // Two lines of this font already add up to more than 23 points; only empty texts stay below.
    EXPECT_EQ(FixReviewView::reviewHeight("", ""), 75);
    EXPECT_EQ(FixReviewView::reviewHeight("", "Hi"), 75);

    const QString middle =
        "This sentance has a typo in it and runs on for a while, long enough to wrap once.";
    const QString fixedMiddle =
        "This sentence has a typo in it and runs on for a while, long enough to wrap once.";
    const double sum = rounded(middle) + rounded(fixedMiddle);
    // The height is the sum plus 52, held between 75 and 150. Only a sum between 75 - 52 = 23 and
    // 150 - 52 = 98 shows the formula itself, so a font that leaves this range stops the test
    // here.
    ASSERT_GT(sum, 23);
    ASSERT_LT(sum, 98);
    EXPECT_EQ(FixReviewView::reviewHeight(middle, fixedMiddle), sum + 52);

    const QString longText = QString("A long paragraph that goes on and on without end. ").repeated(8);
    EXPECT_EQ(FixReviewView::reviewHeight(longText, longText), 150);
}

// Texts taller than the review area show a scroll indicator as soon as the card is drawn; texts
// that fit show none.
TEST(FixReviewScroll, LongTextsShowTheScrollIndicator) {
    auto preferences = std::make_shared<test::FakeDisplayPreferences>();
    const QString longText = QString("A long paragraph that goes on and on without end. ").repeated(8);
    const struct {
        QString original;
        bool indicator;
    } cases[] = {{longText, true}, {QStringLiteral("Short text."), false}};
    for (const auto& c : cases) {
        FixReviewView view({.original = c.original, .result = c.original, .applied = true, .expanded = true},
                           {}, preferences);
        // Lays the view out without showing it, so that the scroll bar's state is settled before
        // it is read.
        view.adjustSize();
        const auto* review = view.findChild<QScrollArea*>(QStringLiteral("review"));
        ASSERT_NE(review, nullptr);
        // The view is never shown, so isVisible() would be false in both cases. isVisibleTo asks
        // whether the bar would appear if the view did.
        EXPECT_EQ(review->verticalScrollBar()->isVisibleTo(&view), c.indicator) << c.original.size();
    }
}

struct FixPillFixture : ::testing::Test {
    test::FakeOverlayDesktop desktop;
    FixPillController pill{desktop.environment()};
    int applied = 0;

    // Searches the content of the moment, so a pointer fetched earlier may belong to a replaced
    // view. It returns null when no button has that name, and it needs a panel, so show a pill
    // first.
    CommandPillButton* button(const char* name) const {
        return pill.panel()->content()->findChild<CommandPillButton*>(QString::fromLatin1(name));
    }
};

TEST_F(FixPillFixture, SuggestionHidesAfterItsDurationAndConfirmationAfterFour) {
    pill.show(field, "Teh cat", "The cat", 10, [&] { ++applied; });
    EXPECT_TRUE(pill.isVisible());
    EXPECT_EQ(desktop.fader->fades.back().seconds, FixPillController::fadeInSeconds);
    desktop.scheduler->advance(9.99);
    EXPECT_TRUE(pill.isVisible());
    desktop.scheduler->advance(0.01);
    EXPECT_FALSE(pill.isVisible());

    pill.showConfirmation(field, "Teh cat", "The cat", [&] { ++applied; });
    desktop.scheduler->advance(3.99);
    EXPECT_TRUE(pill.isVisible());
    desktop.scheduler->advance(0.01);
    EXPECT_FALSE(pill.isVisible());
    // Running out of time only hides the pill; neither callback may run.
    EXPECT_EQ(applied, 0);
}

TEST_F(FixPillFixture, OpeningTheReviewKeepsItUpAndResizesWithoutFade) {
    pill.show(field, "Teh cat sat on teh mat.", "The cat sat on the mat.", 10, [&] { ++applied; });
    const QRectF collapsed = *pill.panel()->frame();
    const size_t fades = desktop.fader->fades.size();
    desktop.scheduler->advance(5);
    // Half of the 10 seconds have passed at this point. Opening the card has to stop the
    // countdown, as the later advance by 100 seconds shows.
    button(FixReviewView::reviewButtonName)->click();
    EXPECT_TRUE(pill.expanded());
    const QRectF open = *pill.panel()->frame();
    EXPECT_GT(open.width(), collapsed.width());
    EXPECT_EQ(open.width(), FixReviewView::cardWidth + 2 * (10 + 9));
    EXPECT_EQ(open.right(), field.right()); // right edges stay aligned
    // The number of recorded fades is unchanged, so the panel was resized in place and not faded
    // in again.
    EXPECT_EQ(desktop.fader->fades.size(), fades);
    desktop.scheduler->advance(100);
    EXPECT_TRUE(pill.isVisible());

    // Dismissing closes it without the action.
    button(FixReviewView::closeButtonName)->click();
    EXPECT_FALSE(pill.isVisible());
    EXPECT_EQ(applied, 0);
}

TEST_F(FixPillFixture, ActionHidesFirstThenRunsOnceAndStaleViewsDoNothing) {
    bool visibleDuringAction = true;
    pill.show(field, "Teh cat", "The cat", 10, [&] {
        // Records whether the pill is still up at the moment the action runs; it must already be
        // hidden by then.
        visibleDuringAction = pill.isVisible();
        ++applied;
    });
    button(FixReviewView::reviewButtonName)->click();
    QPointer<CommandPillButton> action = button(FixReviewView::actionButtonName);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->label().title, "Apply fix");
    EXPECT_TRUE(action->focusedLook());
    action->click();
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(visibleDuringAction);
    EXPECT_FALSE(pill.isVisible());
    // A second click on the same button must not apply the correction again.
    action->click();
    EXPECT_EQ(applied, 1);
}

TEST_F(FixPillFixture, ANewShowReplacesTheOldPillWhoseButtonsNoLongerAct) {
    int undone = 0;
    pill.show(field, "Teh cat", "The cat", 10, [&] { ++applied; });
    button(FixReviewView::reviewButtonName)->click();
    // A QPointer turns null when its widget is destroyed, so the later assert makes sure that the
    // old button still exists when it is clicked.
    QPointer<CommandPillButton> oldAction = button(FixReviewView::actionButtonName);

    pill.showConfirmation(QRectF(100, 300, 200, 24), "Teh dog", "The dog", [&] { ++undone; });
    EXPECT_TRUE(pill.isVisible());
    EXPECT_FALSE(pill.expanded());
    ASSERT_TRUE(oldAction);
    // The stale button must neither run the old action nor hide the new confirmation, which now
    // uses the panel.
    oldAction->click();
    EXPECT_EQ(applied, 0);
    EXPECT_TRUE(pill.isVisible());

    // The old suggestion's 10 s no longer hide the new confirmation; its own 4 s do.
    desktop.scheduler->advance(3.9);
    EXPECT_TRUE(pill.isVisible());
    desktop.scheduler->advance(0.1);
    EXPECT_FALSE(pill.isVisible());
    EXPECT_EQ(undone, 0);
}

TEST_F(FixPillFixture, UndoButtonOfAConfirmationRunsTheUndo) {
    int undone = 0;
    pill.showConfirmation(field, "Teh cat", "The cat", [&] { ++undone; });
    EXPECT_EQ(button(FixReviewView::reviewButtonName)->label().title, "Fixed · Review");
    button(FixReviewView::reviewButtonName)->click();
    auto* action = button(FixReviewView::actionButtonName);
    EXPECT_EQ(action->label().title, "Undo fix");
    // Undoing is not presented as the main choice, whereas "Apply fix" of a suggestion has the
    // focused look.
    EXPECT_FALSE(action->focusedLook());
    action->click();
    EXPECT_EQ(undone, 1);
}

TEST_F(FixPillFixture, ReduceMotionShowsWithoutFadeAndThePanelTakesClicksButNoFocus) {
    desktop.preferences->reduceMotionValue = true;
    pill.show(field, "Teh cat", "The cat", 10, [] {});
    // The show still goes through the fader, but with a duration of 0 seconds.
    EXPECT_EQ(desktop.fader->fades.back().seconds, 0);
    const Qt::WindowFlags flags = pill.panel()->windowFlags();
    // Refusing focus keeps the keyboard with the field being edited, while the panel must still
    // receive mouse input for its buttons to work.
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
}

// Overlay shots are judged at device pixel ratio 2: symbols must be drawn for it, not scaled up.
TEST(FixPillShots, PaintAtDevicePixelRatioTwo) {
    FixReviewView view({}, {}, std::make_shared<test::FakeDisplayPreferences>());
    EXPECT_EQ(view.devicePixelRatioF(), 2);
    const auto* review =
        view.findChild<CommandPillButton*>(QString::fromLatin1(FixReviewView::reviewButtonName));
    ASSERT_NE(review, nullptr);
    // The button is checked as well as the view, since each widget paints its own symbols.
    EXPECT_EQ(review->devicePixelRatioF(), 2);
}

TEST(FixPillShots, MainStates) {
    auto preferences = std::make_shared<test::FakeDisplayPreferences>();
    // Builds a new view for each picture, so no state carries over from one to the next. The four
    // calls cover suggestion and confirmation, each collapsed and open.
    const auto shot = [&](bool applied, bool expanded, const QString& original, const QString& result,
                          const char* name) {
        FixReviewView view({.original = original, .result = result, .applied = applied, .expanded = expanded},
                           {}, preferences);
        test::saveOverlayShot(view, name);
    };
    shot(false, false, "", "", "pill-review");
    shot(true, false, "", "", "pill-fixed");
    shot(false, true, "Their going to the libary tomorow.", "They’re going to the library tomorrow.",
         "pill-open-suggestion");
    shot(true, true, QString("Teh report was finised late becuase of teh storm. ").repeated(4),
         QString("The report was finished late because of the storm. ").repeated(4), "pill-open-applied");
}

} // namespace
} // namespace tazel
