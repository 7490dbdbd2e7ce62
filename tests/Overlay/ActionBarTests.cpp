/*
 * Exercises the overlay's action bar from its geometry up to its key handling. Two plain tests
 * check the track's measurements and the panel frame computed from them. The fixture then drives a
 * controller over a simulated desktop, sends keys and clicks, and reads back the selection, the
 * frame and the recorded callbacks; its tests call show before they send any input. Screen y grows
 * upwards here, so QRectF::bottom() is the panel's upper edge. The remaining tests check single
 * pills and save pictures of whole pages.
 */
#include "TazelKit/Overlay/ActionBarController.h"
#include "TazelKit/Overlay/ActionBarTrack.h"
#include "TazelKit/Overlay/ActionBarView.h"
#include "TazelKit/Overlay/ActionPill.h"
#include "TazelKit/Overlay/CommandPillButton.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "tests/Common/OverlayFakes.h"
#include "tests/Common/OverlayShots.h"

#include "Platform/Simulated/SimulatedDesktop.h"
#include "Platform/Simulated/SimulatedKeyboard.h"
#include "Platform/Simulated/SimulatedTextElement.h"
#include "Platform/Simulated/SimulatedWorkspace.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace tazel {
namespace {

std::vector<ActionBarItem> items(int count) {
    std::vector<ActionBarItem> result;
    for (int i = 0; i < count; ++i) {
        result.push_back({QStringLiteral("item%1").arg(i), QStringLiteral("Item %1").arg(i), std::nullopt});
    }
    return result;
}

// Tests rely on the positions in this page: "mode:prompt" has to stay at index 2 and "mode:code"
// at index 3.
std::vector<ActionBarItem> modePage() {
    return {
        {"mode:message", "Message", "bubble.left"},
        {"mode:write", "Write", "pencil"},
        {"mode:prompt", "Prompt", "text.alignleft"},
        {"mode:code", "Code", "chevron.left.forwardslash.chevron.right"},
        {"more", QString::fromUtf8("…"), std::nullopt},
    };
}

std::vector<ActionBarItem> actionPage() {
    return {
        {"fix", "Fix", "checkmark"},
        {"concise", "Shorten", "arrow.down.right.and.arrow.up.left"},
        {"improve", "Improve", "wand.and.stars"},
        {"translate", "Translate", "character.bubble"},
        {"ask", "Ask", "questionmark.bubble"},
    };
}

// A pill is 22 points high with 4 points between neighbours, so row i has its centre at i * 26 +
// 11; row 2 gives 2 * 26 + 11 = 63.
TEST(ActionBarTrack, MeasuresClampsAndCentres) {
    // An empty track still reports the minimum width of 24 and the centre of a first row, so an
    // empty page can be placed like a filled one.
    const ActionBarTrack empty({});
    EXPECT_EQ(empty.width(), 24);
    EXPECT_EQ(empty.height(), 0);
    EXPECT_EQ(empty.center(3), 11);

    // One label for each branch of the width rule: an empty text is raised to 24, 80 wide letters
    // are cut to 208, and the width of "Fix" depends on the font, so it gets only a lower bound.
    // The track is as wide as its widest pill.
    const ActionBarTrack track(
        {{"a", "", std::nullopt}, {"b", "Fix", "checkmark"}, {"c", QString(80, u'W'), std::nullopt}});
    EXPECT_EQ(track.widths[0], 24);
    EXPECT_GE(track.widths[1], 10 + 18 + 1);
    EXPECT_EQ(track.widths[2], 208);
    EXPECT_EQ(track.width(), 208);
    EXPECT_EQ(track.height(), 22 * 3 + 4 * 2);
    EXPECT_EQ(track.center(2), 63);
    // Rows outside the track are held to the last and the first one.
    EXPECT_EQ(track.center(9), 63);
    EXPECT_EQ(track.center(-1), 11);
}

// The panel starts 7 points left of the anchor's right edge: 402 - 7 = 395. Its upper edge lies
// the row centre plus 12 points of padding above the anchor's middle: 510 + 63 + 12 = 585, so y is
// 585 - 150 = 435.
TEST(ActionBarFrame, KeepsTheSelectedPillLevelWithTheAnchor) {
    const QRectF visible(0, 0, 1440, 875);
    const QRectF caret(400, 500, 2, 20); // middle at 510
    // Five items, the third selected: 150 points high, top edge 75 above the anchor's middle.
    const QRectF five = ActionBarController::frame(QSizeF(100, 150), caret, 63, visible);
    EXPECT_EQ(five, QRectF(395, 435, 100, 150));
    EXPECT_EQ(five.bottom(), 510 + 75);
    // Near the right edge the panel's right edge stays 4 points inside.
    EXPECT_EQ(ActionBarController::frame(QSizeF(100, 150), QRectF(1430, 500, 2, 20), 63, visible).right(),
              1436);
    // Near the top and bottom it is held inside; when too tall the bottom bound wins.
    EXPECT_EQ(ActionBarController::frame(QSizeF(100, 150), QRectF(400, 860, 2, 10), 11, visible).bottom(),
              871);
    // The anchor's middle is 5 here, which would put y at 5 + 75 - 150 = -70; the 4 point margin
    // lifts it.
    EXPECT_EQ(ActionBarController::frame(QSizeF(100, 150), QRectF(400, 0, 2, 10), 63, visible).top(), 4);
    // With y at 4 the upper edge reaches 2004, far beyond the upper limit of 871, so the bottom
    // bound has to be applied after the top one.
    EXPECT_EQ(ActionBarController::frame(QSizeF(100, 2000), caret, 11, visible).top(), 4);
    // Without a screen the frame is used as computed.
    EXPECT_EQ(ActionBarController::frame(QSizeF(100, 150), QRectF(-100, 500, 2, 20), 11, std::nullopt).x(),
              -105);
}

// Members are destroyed in reverse order, so the controller goes before the fakes and the
// simulated desktop it was built on. Keep `desktop` and `overlay` declared above `bar`.
struct ActionBarFixture : ::testing::Test {
    SimulatedDesktop desktop;
    test::FakeOverlayDesktop overlay;
    // The aliasing constructor with an empty owner yields a pointer to the desktop's own screens
    // that owns nothing. An ordinary shared_ptr would try to delete an object that belongs to the
    // desktop.
    std::shared_ptr<SimulatedScreens> screens{std::shared_ptr<SimulatedScreens>{}, &desktop.screens()};
    ActionBarController bar{
        desktop.keyboard(), desktop.workspace(),
        OverlayEnvironment{overlay.preferences, screens, overlay.scheduler, overlay.fader}};
    SimulatedAppPtr editor = desktop.addApp(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    std::vector<QString> picks;
    std::vector<QString> defaults;
    int dismissed = 0;
    const QRectF caret{400, 500, 2, 20};

    // The editor's activation is delivered before a test shows the bar, so it cannot be mistaken
    // for one that should close it.
    ActionBarFixture() {
        desktop.activate(editor);
        desktop.deliverNotifications();
        bar.onSetDefault = [this](const ActionBarItem& item) { defaults.push_back(item.id); };
    }

    // Picks and dismissals are recorded apart, so a test can tell a chosen item from a closed bar.
    void show(std::vector<ActionBarItem> page, std::optional<QRectF> anchor) {
        bar.show(
            anchor, std::nullopt, std::move(page),
            [this](const ActionBarItem& item) { picks.push_back(item.id); }, [this] { ++dismissed; });
    }
    void press(quint16 code, EventFlags flags = 0) { desktop.userPressesKey(code, flags); }
    int selected() const { return bar.model().selected.value(); }
    // Dereferences both the panel and its optional frame, so call it only after show().
    QRectF frame() const { return *bar.panel()->frame(); }
};

// Five pills and four gaps take 5 * 22 + 4 * 4 = 126 points, and 12 points of padding above and
// below make 150. Two rows down raise the panel by 2 * 26 = 52 points, from 533 to 585, which
// keeps the selected pill level with the caret.
TEST_F(ActionBarFixture, FiveItemsSitBesideTheCaretAndSlideWithTheSelection) {
    show(items(5), caret);
    ASSERT_TRUE(bar.isVisible());
    EXPECT_EQ(frame().height(), 150);
    EXPECT_EQ(frame().x(), caret.right() - 7);
    EXPECT_EQ(frame().bottom(), 510 + 12 + 11); // first pill level with the caret's middle
    press(SimulatedKey::downArrow);
    press(SimulatedKey::downArrow);
    EXPECT_EQ(selected(), 2);
    EXPECT_EQ(frame().bottom(), 510 + 75);
}

TEST_F(ActionBarFixture, SelectionWrapsAndShiftTabGoesBack) {
    show(items(3), caret);
    struct Step {
        quint16 code;
        EventFlags flags;
        int selected;
    };
    // The steps share one bar, so each starts from the row the previous one left. The first wraps
    // from 0 to 2 and the second wraps back to 0. The last shows that Command does not stop the
    // down arrow from moving the selection.
    const Step steps[] = {
        {SimulatedKey::upArrow, 0, 2},
        {SimulatedKey::downArrow, 0, 0},
        {SimulatedKey::tab, 0, 1},
        {SimulatedKey::tab, EventFlag::shift, 0},
        {SimulatedKey::tab, EventFlag::shift, 2},
        {SimulatedKey::rightArrow, 0, 0},
        {SimulatedKey::leftArrow, 0, 2},
        {SimulatedKey::downArrow, EventFlag::command, 0},
    };
    for (const auto& step : steps) {
        press(step.code, step.flags);
        EXPECT_EQ(selected(), step.selected) << step.code;
    }
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(dismissed, 0);
}

// Return and keypad Enter both report the selected item as a pick, while Command with Return goes
// to onSetDefault and leaves the picks alone.
TEST_F(ActionBarFixture, ReturnPicksAndCommandReturnSetsTheDefault) {
    show(items(3), caret);
    press(SimulatedKey::downArrow);
    press(SimulatedKey::returnKey);
    press(76); // keypad Enter
    press(SimulatedKey::returnKey, EventFlag::command);
    EXPECT_EQ(picks, (std::vector<QString>{"item1", "item1"}));
    EXPECT_EQ(defaults, std::vector<QString>{"item1"});
    EXPECT_TRUE(bar.isVisible()); // the owner closes it
}

// The key that closes the bar must not be lost: the field ends as "Hellox", so the tap lets the
// letter through as well as closing. The tap itself is gone afterwards.
TEST_F(ActionBarFixture, ALetterClosesTheBarOnceAndReachesTheApplication) {
    auto field = editor->addFocusedTextField(QStringLiteral("Hello"));
    show(items(3), caret);
    desktop.userTypes(QStringLiteral("x"));
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(field->text(), QStringLiteral("Hellox"));
    EXPECT_FALSE(bar.hasKeyTap());
}

TEST_F(ActionBarFixture, KeysWithControlOptionOrUnusedCommandKeysPassThrough) {
    show(items(3), caret);
    int keys = 0;
    bar.onKeyInput = [&] { ++keys; };
    const std::pair<quint16, EventFlags> passing[] = {
        {SimulatedKey::returnKey, EventFlag::control},
        {SimulatedKey::downArrow, EventFlag::option},
        {SimulatedKey::downArrow, EventFlag::option | EventFlag::command},
        {37, EventFlag::command}, // Command-L
    };
    // tapEvent is called directly because its result is the point: true lets the event go on to
    // the application. Each of these keys also calls onKeyInput once, yet leaves the selection and
    // the bar as they were.
    for (const auto& [code, flags] : passing) {
        InputEvent event;
        event.keyCode = code;
        event.flags = flags;
        EXPECT_TRUE(bar.tapEvent(event)) << code;
    }
    EXPECT_EQ(keys, 4);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(selected(), 0);
    EXPECT_TRUE(picks.empty());

    // The program's own synthetic keys are not the user's.
    bar.ownOriginTag = 0x545a4c31;
    // Escape is the telling key here, since from the user it would close the bar. With the
    // matching tag in sourceUserData it passes through, closes nothing and leaves the count at 4.
    InputEvent own;
    own.keyCode = SimulatedKey::escape;
    own.sourceUserData = 0x545a4c31;
    EXPECT_TRUE(bar.tapEvent(own));
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(keys, 4);
}

TEST_F(ActionBarFixture, EscapeAsksTheOwnerFirst) {
    show(items(3), caret);
    bool handled = true;
    // The lambda reads `handled` by reference, so the same handler first claims Escape and later
    // declines it. Only the declined press closes the bar and counts as a dismissal.
    bar.onEscape = [&] { return handled; };
    press(SimulatedKey::escape);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(dismissed, 0);
    handled = false;
    press(SimulatedKey::escape);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(dismissed, 1);
}

TEST_F(ActionBarFixture, HideIsQuietAndTheNextShowReusesThePanel) {
    show(items(3), caret);
    OverlayPanel* panel = bar.panel();
    // Closing through hide() reports no dismissal, unlike a close caused by a key or an outside
    // click. Return then picks nothing, although the panel is kept for the next show.
    bar.hide();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(dismissed, 0);
    press(SimulatedKey::returnKey);
    EXPECT_TRUE(picks.empty());
    show(items(2), caret);
    EXPECT_EQ(bar.panel(), panel);
    EXPECT_TRUE(bar.isVisible());
}

TEST_F(ActionBarFixture, OutsideClicksAndActivationsCloseItFromTheNextTurnOn) {
    show(items(3), caret);
    desktop.userClicks(); // the same turn: the opening gesture is not an outside click
    EXPECT_TRUE(bar.isVisible());
    // The outside observers are installed on a later turn of the event loop, so it has to run once
    // before a click can close the bar. Without this call the second click would be ignored like
    // the first.
    QApplication::processEvents();
    ASSERT_TRUE(bar.hasOutsideObservers());
    desktop.userClicks();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(dismissed, 1);

    show(items(3), caret);
    QApplication::processEvents();
    desktop.activate(desktop.addApp(QStringLiteral("com.example.mail"), QStringLiteral("Mail")));
    // The activation waits as a notification until it is delivered here; only then can the bar
    // react to it.
    desktop.deliverNotifications();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(dismissed, 2);
}

TEST_F(ActionBarFixture, WithoutATapTheFirstPlainKeyElsewhereClosesIt) {
    // Must come before show(), which sets up either the tap or the fallback monitor. With the
    // monitor a plain arrow closes the bar instead of moving the selection, while a Command
    // combination leaves it open.
    desktop.keyboard().setTapsAvailable(false);
    show(items(3), caret);
    EXPECT_FALSE(bar.hasKeyTap());
    EXPECT_TRUE(bar.hasFallbackKeyMonitor());
    press(SimulatedKey::downArrow, EventFlag::command);
    EXPECT_TRUE(bar.isVisible());
    press(SimulatedKey::downArrow);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(bar.hasFallbackKeyMonitor());
}

TEST_F(ActionBarFixture, TapSwitchedOffByTheSystemIsSwitchedBackOn) {
    show(items(3), caret);
    // The very next key press must already move the selection, so no input is lost after the tap
    // comes back.
    desktop.keyboard().disableTapsBySystem();
    press(SimulatedKey::downArrow);
    EXPECT_EQ(selected(), 1);
}

TEST_F(ActionBarFixture, WithoutAnAnchorTheBarSitsBesideThePointer) {
    desktop.screens().setMouseLocation(QPointF(700, 300));
    show(items(1), std::nullopt);
    // The pointer acts as an anchor whose right edge is one point to its right: 701 - 7 = 694. Its
    // y takes the place of the caret's middle.
    EXPECT_EQ(frame().x(), 701 - 7);
    EXPECT_EQ(frame().bottom(), 300 + 12 + 11);
}

TEST_F(ActionBarFixture, ReplaceResetsTheSelectionAndAnEmptyPageStillClosesOnOtherKeys) {
    show(items(4), caret);
    press(SimulatedKey::downArrow);
    bar.replace(items(4), QStringLiteral("Use once"));
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(bar.panel()->content()->accessibleName(), "Use once");

    bar.replace({}, std::nullopt);
    // The empty track measures 24 by 0, and 12 points of padding on each side make the panel 48 by
    // 24.
    EXPECT_EQ(frame().size(), QSizeF(48, 24));
    EXPECT_EQ(bar.panel()->content()->accessibleName(), ActionBarView::defaultLabel);
    // Return and the arrows remain the bar's own keys on an empty page and simply do nothing;
    // space is not one of them, so it closes the bar.
    press(SimulatedKey::returnKey);
    press(SimulatedKey::downArrow);
    EXPECT_TRUE(picks.empty());
    EXPECT_TRUE(bar.isVisible());
    press(SimulatedKey::space);
    EXPECT_FALSE(bar.isVisible());
}

TEST_F(ActionBarFixture, ShowSelectsTheDefaultItemAndClickingAPillPicksIt) {
    // Has to be set before show(), which looks the identifier up in the page to choose the
    // starting row.
    bar.model().defaultItemID.set(QStringLiteral("mode:prompt"));
    show(modePage(), caret);
    EXPECT_EQ(selected(), 2);
    auto* view = qobject_cast<ActionBarView*>(bar.panel()->content());
    ASSERT_NE(view, nullptr);
    // A click does two things, moving the selection to the pill and picking it, so no Return is
    // needed.
    view->pills().at(3)->click();
    EXPECT_EQ(selected(), 3);
    EXPECT_EQ(picks, std::vector<QString>{"mode:code"});
}

TEST(ActionPill, LooksLabelsAndTips) {
    auto preferences = std::make_shared<test::FakeDisplayPreferences>();
    const ActionBarItem mode{"mode:write", "Write", "pencil"};
    const ActionBarItem more{"more", QString::fromUtf8("…"), std::nullopt};
    const ActionBarItem fix{"fix", "Fix", "checkmark"};
    struct Case {
        ActionBarItem item;
        ActionPill::Look look;
        bool saved, focused, centred, trait;
        QString label, tip;
        QColor ink;
    };
    const QString modeTip = "Choose this writing mode for the current app";
    const QString actionTip = "Use this action once";
    // In these rows the pill counts as saved by the second look flag when the first is set, and by
    // the third otherwise; the third alone gives the focused look. The second row is therefore
    // focused but not saved, while the last is both. Only the saved mode adds "active mode" to its
    // spoken label.
    const Case cases[] = {
        {mode,
         {true, true, false},
         true,
         false,
         false,
         true,
         "Write, active mode",
         modeTip,
         TazelPalette::ink()},
        {mode, {true, false, true}, false, true, false, false, "Write", modeTip, TazelPalette::buttonInk()},
        {more,
         {false, false, false},
         false,
         false,
         true,
         false,
         "More actions",
         actionTip,
         TazelPalette::ink()},
        {fix, {false, false, true}, true, true, false, true, "Fix", actionTip, TazelPalette::buttonInk()},
    };
    for (const auto& c : cases) {
        const auto pill = ActionPill::make(c.item, c.look, 100, preferences);
        EXPECT_EQ(pill->saved(), c.saved) << c.label.toStdString();
        EXPECT_EQ(pill->focusedLook(), c.focused) << c.label.toStdString();
        EXPECT_EQ(pill->label().centred, c.centred) << c.label.toStdString();
        EXPECT_EQ(pill->isChecked(), c.trait) << c.label.toStdString();
        EXPECT_EQ(pill->accessibleName(), c.label);
        EXPECT_EQ(pill->toolTip(), c.tip);
        EXPECT_EQ(pill->label().colour, c.ink);
        EXPECT_EQ(pill->sizeHint(), QSize(100, 22));
    }
}

TEST(ActionBarShots, Pages) {
    auto preferences = std::make_shared<test::FakeDisplayPreferences>();
    // The default is row 1 while row 2 is selected, so one picture shows both states side by side.
    ActionBarModel modes;
    modes.items.set(modePage());
    modes.defaultItemID.set(QStringLiteral("mode:write"));
    modes.selected.set(2);
    modes.hint.set(QStringLiteral("Writing mode for Editor"));
    ActionBarView modeView(modes, preferences, {}, {});
    test::saveOverlayShot(modeView, "actionbar-modes");

    ActionBarModel actions;
    actions.items.set(actionPage());
    actions.hint.set(QStringLiteral("Use once"));
    ActionBarView actionView(actions, preferences, {}, {});
    test::saveOverlayShot(actionView, "actionbar-actions");
}

} // namespace
} // namespace tazel
