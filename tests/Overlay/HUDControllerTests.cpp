/*
 * Checks where the working indicator and messages are placed, how they replace each other over
 * time, and how the views that draw them are built. The first two tests call the static placement
 * functions with plain rectangles. The fixture tests drive a whole controller against fake
 * screens, fader and scheduler, so timed steps run when a test advances the clock and fades end
 * when a test finishes them. Results are read from the published model state, the panel and the
 * recorded fades. In these rectangles y grows upwards: y() is the lower edge and y() + height()
 * the upper one.
 */
#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Overlay/HUDView.h"
#include "TazelKit/Overlay/OverlaySurface.h"
#include "TazelKit/Overlay/OverlayText.h"
#include "TazelKit/Overlay/SymbolView.h"
#include "tests/Common/OverlayFakes.h"
#include "tests/Common/OverlayShots.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>

namespace tazel {
namespace {

using Kind = HUDModel::State::Kind;

const QSizeF indicator(34, 34);
const QRectF screen(0, 0, 1440, 875);

// The frame starts 4 points left of the caret's right edge and shares its vertical centre. For the
// thin caret that is 302 - 4 = 298 and 409 - 17 = 392. At the right edge 1418 + 34 = 1452 would
// pass 1440, so the frame is mirrored to the caret's other side: 1420 + 4 - 34 = 1390.
TEST(HUDWorkingFrame, PlacesTheIndicatorBesideCaretLikeAnchors) {
    struct Case {
        const char* name;
        QSizeF size;
        QRectF caret;
        std::optional<QRectF> frame;
    };
    // Comparisons with NaN are false, so a bare "too wide" test would let this width through; it
    // has to be refused explicitly.
    const double nan = std::nan("");
    // An empty optional means that no indicator is placed at all. The caret at the bottom edge has
    // its centre at 5, which would put the frame at 5 - 17 = -12; that case is refused, not pushed
    // up as a message would be.
    const Case cases[] = {
        // The pointer rectangle: the visible loader starts 6 points right of the pointer, centred.
        {"pointer", indicator, QRectF(500, 488, 1, 24), QRectF(497, 483, 34, 34)},
        {"thin caret", indicator, QRectF(300, 400, 2, 18), QRectF(298, 392, 34, 34)},
        {"caret at the right edge moves left", indicator, QRectF(1420, 400, 2, 18),
         QRectF(1390, 392, 34, 34)},
        {"field rectangle", indicator, QRectF(100, 400, 300, 22), std::nullopt},
        {"anchor 200 high", indicator, QRectF(100, 400, 2, 200), std::nullopt},
        {"anchor without height", indicator, QRectF(100, 400, 2, 0), std::nullopt},
        {"width not finite", indicator, QRectF(100, 400, nan, 18), std::nullopt},
        {"indicator of 18 points", QSizeF(18, 34), QRectF(300, 400, 2, 18), std::nullopt},
        {"caret at the bottom edge", indicator, QRectF(300, 0, 2, 10), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto frame = HUDController::workingFrame(c.size, c.caret, screen);
        EXPECT_EQ(frame.has_value(), c.frame.has_value()) << c.name;
        // Presence is compared first, and both optionals are dereferenced only when both hold a
        // value, so a wrong case reports its name and the loop goes on.
        if (frame && c.frame) {
            EXPECT_EQ(*frame, *c.frame) << c.name;
        }
    }
}

// The frame includes a 9-point margin around the visible surface. Under a caret at (300, 400) the
// surface's top is 393, so the frame's top is 402 and its y is 402 - 44 = 358, while x is 300 - 9
// = 291.
TEST(HUDMessageFrame, HangsUnderTheAnchorAndStaysOnScreen) {
    struct Case {
        const char* name;
        QSizeF size;
        QRectF anchor;
        std::optional<QRectF> visible;
        QRectF frame;
    };
    // Frames stay 4 points inside the screen's sides: -7 becomes 4, and 1421 becomes 1440 - 4 -
    // 100 = 1336. A 1500-point message cannot meet both bounds and gets 1440 - 4 - 1500 = -64. At
    // the bottom 22 - 44 = -22 would leave the screen, so the frame goes above the anchor's top of
    // 38, at 38 + 13 - 9 = 42.
    const Case cases[] = {
        // The visible surface starts at the anchor's left edge, 7 points below it.
        {"under the caret", QSizeF(100, 44), QRectF(300, 400, 2, 18), screen, QRectF(291, 358, 100, 44)},
        {"under a field", QSizeF(100, 44), QRectF(200, 500, 400, 30), screen, QRectF(191, 458, 100, 44)},
        {"left edge", QSizeF(100, 44), QRectF(2, 400, 2, 18), screen, QRectF(4, 358, 100, 44)},
        {"right edge", QSizeF(100, 44), QRectF(1430, 400, 2, 18), screen, QRectF(1336, 358, 100, 44)},
        {"wider than the screen: right bound wins", QSizeF(1500, 44), QRectF(10, 400, 2, 18), screen,
         QRectF(-64, 358, 1500, 44)},
        // Near the bottom the message moves above the anchor: its surface 13 points above the top.
        {"bottom edge", QSizeF(100, 44), QRectF(300, 20, 2, 18), screen, QRectF(291, 42, 100, 44)},
        {"no screen: unclamped", QSizeF(100, 44), QRectF(-50, 10, 2, 18), std::nullopt,
         QRectF(-59, -32, 100, 44)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HUDController::messageFrame(c.size, c.anchor, c.visible), c.frame) << c.name;
    }
}

// Member order matters: the fakes exist before the controller that uses them, and the vector
// before the subscription that fills it. Destruction runs in reverse, so the subscription goes
// first.
struct HUDFixture : ::testing::Test {
    test::FakeOverlayDesktop desktop;
    HUDController hud{desktop.environment()};
    std::vector<HUDModel::State> states;
    Subscription watch =
        hud.model().state.subscribe([this](const HUDModel::State& s) { states.push_back(s); });

    Kind kind() const { return hud.model().state.value().kind; }
    // Searches the recorded history, so it also finds a state that was published briefly and then
    // replaced; kind() sees only the current one.
    bool everShown(Kind k) const {
        return std::any_of(states.begin(), states.end(), [k](const auto& s) { return s.kind == k; });
    }
};

TEST_F(HUDFixture, WorkingWithoutAnchorSitsBesideThePointerWithoutFade) {
    // Without an anchor or an earlier one, the pointer serves as a caret 1 point wide and centred
    // on it: 701 - 4 = 697 and 300 - 17 = 283.
    desktop.screens->mouse = QPointF(700, 300);
    hud.showWorking("Fixing…", std::nullopt, 0);
    EXPECT_EQ(kind(), Kind::working);
    ASSERT_TRUE(hud.isPanelVisible());
    EXPECT_EQ(*hud.panel()->frame(), QRectF(697, 283, 34, 34));
    EXPECT_EQ(hud.panel()->content()->accessibleName(), "Fixing…");
    ASSERT_FALSE(desktop.fader->fades.empty());
    // The indicator still goes through the fader, but with a duration of zero.
    EXPECT_EQ(desktop.fader->fades.back().seconds, 0);
}

TEST_F(HUDFixture, FieldAnchorShowsNoIndicatorButTheNextMessageHangsUnderTheField) {
    const QRectF field(200, 500, 400, 30);
    // A field is too wide for an indicator, so only the state changes. The controller still
    // remembers the rectangle, which the next message uses because it brings no anchor of its own.
    hud.showWorking("Fixing…", field, 0);
    EXPECT_EQ(kind(), Kind::working);
    EXPECT_FALSE(hud.isPanelVisible());

    hud.showMessage("Fixed", "checkmark.circle.fill", std::nullopt, 1.0);
    ASSERT_TRUE(hud.isPanelVisible());
    const QRectF frame = *hud.panel()->frame();
    EXPECT_EQ(frame.x(), 191);
    EXPECT_EQ(frame.y() + frame.height(), 502); // surface top 7 points under the field
}

TEST_F(HUDFixture, DelayedIndicatorNeverShowsAfterAQuickMessage) {
    hud.showWorking("Fixing…", QRectF(300, 400, 2, 18), 0.35);
    // The clock stands at 0.2, short of the 0.35 delay. The message must cancel the pending
    // indicator; otherwise it would appear when the next step takes the clock to 0.7. The
    // message's own hide is not due until 1.2.
    desktop.scheduler->advance(0.2);
    EXPECT_FALSE(hud.isPanelVisible());
    hud.showMessage("Fixed", "checkmark.circle.fill", std::nullopt, 1.0);
    desktop.scheduler->advance(0.5);
    EXPECT_FALSE(everShown(Kind::working));
    EXPECT_EQ(kind(), Kind::message);
}

TEST_F(HUDFixture, DelayedIndicatorReplacesAVisibleMessageAndDropsItsAutomaticHide) {
    hud.showMessage("Copied", std::nullopt, QRectF(300, 400, 2, 18), 0.2);
    hud.showWorking("Reading…", QRectF(300, 400, 2, 18), 0.35);
    // At 0.3 the message has outlived its 0.2 seconds. Asking for the indicator cancelled the
    // automatic hide at once, although the indicator itself is not due until 0.35; without that
    // the panel would vanish and reappear.
    desktop.scheduler->advance(0.3);
    EXPECT_EQ(kind(), Kind::message);
    EXPECT_TRUE(hud.isPanelVisible());
    desktop.scheduler->advance(0.05);
    EXPECT_EQ(kind(), Kind::working);
    EXPECT_EQ(desktop.fader->fades.back().seconds, HUDController::fadeInSeconds);
    // The indicator has no automatic hide; it stays until a message or hide() ends it.
    desktop.scheduler->advance(10);
    EXPECT_EQ(kind(), Kind::working);
}

TEST_F(HUDFixture, MessageHidesItselfAfterItsDuration) {
    hud.showMessage("Nothing to fix", "info.circle", QRectF(300, 400, 2, 18), 1.6);
    EXPECT_EQ(desktop.fader->fades.back().opacity, 1);
    EXPECT_EQ(desktop.fader->fades.back().seconds, HUDController::fadeInSeconds);
    desktop.scheduler->advance(1.59);
    // One recorded fade is the fade-in; the fade-out must not start before the full 1.6 seconds.
    EXPECT_EQ(desktop.fader->fades.size(), 1u);
    desktop.scheduler->advance(0.01);
    ASSERT_EQ(desktop.fader->fades.size(), 2u);
    EXPECT_EQ(desktop.fader->fades.back().opacity, 0);
    EXPECT_EQ(desktop.fader->fades.back().seconds, HUDController::fadeOutSeconds);
    EXPECT_EQ(kind(), Kind::message); // until the fade-out completes
    desktop.fader->finishLast();
    EXPECT_EQ(kind(), Kind::hidden);
    EXPECT_FALSE(hud.isPanelVisible());
}

TEST_F(HUDFixture, StaleFadeOutCompletionsAreIgnored) {
    hud.showMessage("Fixed", std::nullopt, QRectF(300, 400, 2, 18), 5);
    hud.hide();
    // Index of the fade-out just started, kept so that its completion can be run later, out of
    // order.
    const size_t firstHide = desktop.fader->fades.size() - 1;
    hud.showMessage("Undone", "arrow.uturn.backward", std::nullopt, 5);
    // The new message has taken over the panel, so the completion of the older fade-out must
    // neither hide it nor reset the state.
    desktop.fader->finish(firstHide);
    EXPECT_TRUE(hud.isPanelVisible());
    EXPECT_EQ(hud.model().state.value(), HUDModel::State::message("Undone", "arrow.uturn.backward"));

    // Two hides in a row: only the second one's completion orders the panel out.
    hud.hide();
    const size_t hideA = desktop.fader->fades.size() - 1;
    hud.hide();
    const size_t hideB = desktop.fader->fades.size() - 1;
    desktop.fader->finish(hideA);
    EXPECT_TRUE(hud.isPanelVisible());
    EXPECT_EQ(kind(), Kind::message);
    desktop.fader->finish(hideB);
    EXPECT_FALSE(hud.isPanelVisible());
    EXPECT_EQ(kind(), Kind::hidden);
}

TEST_F(HUDFixture, HideWithoutVisiblePanelIsImmediate) {
    hud.showWorking("Fixing…", QRectF(200, 500, 400, 30), 0); // not caret-like: never on screen
    // With no panel on screen there is nothing to fade: the state must become hidden at once, and
    // the count shows that no fade was requested.
    const size_t before = desktop.fader->fades.size();
    hud.hide();
    EXPECT_EQ(kind(), Kind::hidden);
    EXPECT_EQ(desktop.fader->fades.size(), before);
}

TEST_F(HUDFixture, ReduceMotionMakesBothFadesInstant) {
    // Set after the controller was built, so the value must be read when a fade starts, not cached
    // in the constructor.
    desktop.preferences->reduceMotionValue = true;
    hud.showMessage("Fixed", std::nullopt, QRectF(300, 400, 2, 18), 1);
    EXPECT_EQ(desktop.fader->fades.back().seconds, 0);
    hud.hide();
    EXPECT_EQ(desktop.fader->fades.back().seconds, 0);
}

TEST_F(HUDFixture, MessageNearTheBottomMovesAboveTheAnchor) {
    // Below the anchor the frame would start at 10 + 2 - 44 = -32. Above it, the top at 28 gives
    // 28 + 13 - 9 = 32.
    hud.showMessage("Fixed", std::nullopt, QRectF(300, 10, 2, 18), 1);
    const QRectF frame = *hud.panel()->frame();
    EXPECT_EQ(frame.y(), 32); // visible surface 13 points above the anchor's top
}

TEST_F(HUDFixture, ControllerGoneLeavesNoPendingWork) {
    auto owned = std::make_unique<HUDController>(desktop.environment());
    owned->showMessage("Fixed", std::nullopt, QRectF(300, 400, 2, 18), 1);
    // Queues a delayed indicator on top of the message; hide() then leaves a fade-out running when
    // the controller is destroyed.
    owned->showWorking("Fixing…", QRectF(300, 400, 2, 18), 0.35);
    auto* fader = desktop.fader.get();
    owned->hide();
    owned.reset();
    // The fixture's own controller shares this scheduler but has scheduled nothing here, so zero
    // speaks for the destroyed one.
    EXPECT_EQ(desktop.scheduler->pendingCount(), 0u);
    fader->finishLast(); // a late completion finds no controller
}

// The message surface by symbol: checkmarks draw the plain checkmark on the confirmed face.
TEST(HUDView, SymbolsAndSurfaces) {
    auto preferences = std::make_shared<test::FakeDisplayPreferences>();
    struct Case {
        std::optional<QString> symbol;
        std::optional<QString> drawn;
        bool confirmed;
    };
    const Case cases[] = {
        {"checkmark.circle.fill", "checkmark", true},
        {"exclamationmark.triangle", "exclamationmark.triangle", false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto view = HUDView::make(HUDModel::State::message("Fixed", c.symbol), preferences);
        auto* surface = qobject_cast<OverlaySurface*>(view.get());
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->style().confirmed, c.confirmed);
        const auto symbols = surface->findChildren<SymbolView*>();
        // The count also proves that a message without a symbol gets no empty symbol view.
        ASSERT_EQ(symbols.size(), c.drawn ? 1 : 0);
        if (c.drawn) {
            EXPECT_EQ(symbols.front()->name(), *c.drawn);
        }
        EXPECT_EQ(surface->accessibleName(), "Fixed");
    }
}

TEST(HUDView, LongTextWrapsInside240Points) {
    auto preferences = std::make_shared<test::FakeDisplayPreferences>();
    auto shortView = HUDView::make(HUDModel::State::message("Fixed", std::nullopt), preferences);
    const QString long_ = "Fixed spelling. Grammar check unavailable offline. The connection could not be "
                          "reached, so only the local spelling pass ran on this text.";
    auto longView = HUDView::make(HUDModel::State::message(long_, "wifi.slash"), preferences);
    const QSize shortSize = shortView->sizeHint();
    const QSize longSize = longView->sizeHint();
    auto* text = longView->findChild<OverlayText*>();
    ASSERT_NE(text, nullptr);
    // The text reports the full 240-point limit, so the row's width can be added up exactly below.
    EXPECT_EQ(text->sizeHint().width(), 240);
    // Surface margins and padding around the row: 2 x (9 + 5) wide, 2 x (9 + 3) high.
    EXPECT_EQ(longSize.width(), 28 + 12 + 6 + 240);
    // A single line gives a height of 24 + 16 = 40, so more than 60 is reached only if the text
    // really wraps.
    EXPECT_GT(longSize.height(), shortSize.height() + 20);
    EXPECT_EQ(shortSize.height(), 24 + 16);
}

// Makes no assertions of its own; it renders the views under fixed names so that their look can be
// compared by eye.
TEST(HUDShots, MainStates) {
    auto preferences = std::make_shared<test::FakeDisplayPreferences>();
    auto working = HUDView::make(HUDModel::State::working("Fixing…"), preferences);
    test::saveOverlayShot(*working, "hud-working");
    auto fixed = HUDView::make(HUDModel::State::message("Fixed", "checkmark.circle.fill"), preferences);
    test::saveOverlayShot(*fixed, "hud-fixed");
    auto warning =
        HUDView::make(HUDModel::State::message("Couldn’t reach the AI connection. Text left unchanged.",
                                               "exclamationmark.triangle"),
                      preferences);
    test::saveOverlayShot(*warning, "hud-warning");
    auto wrapped = HUDView::make(
        HUDModel::State::message("Fixed spelling. Grammar check unavailable offline. Only the local spelling "
                                 "pass could run on this text.",
                                 "wifi.slash"),
        preferences);
    test::saveOverlayShot(*wrapped, "hud-wrapped");
    auto plain = HUDView::make(HUDModel::State::message("Nothing to fix", std::nullopt), preferences);
    test::saveOverlayShot(*plain, "hud-plain");
}

} // namespace
} // namespace tazel
