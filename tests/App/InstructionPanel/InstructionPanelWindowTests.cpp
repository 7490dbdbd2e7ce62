/*
 * Checks the instruction panel in two layers. The layout tests call the pure functions with
 * made-up text sizes, so they can state exact numbers in coordinates where y grows upwards and a
 * rectangle's top() is therefore its lower edge on screen. The fixture tests build a real panel on
 * a fake desktop, send it Qt events directly and count the callbacks it makes. There a change of
 * text or message is followed by layout() before the frame is read, and sizes that depend on the
 * font are checked by bounds or against the widget's own height.
 */
#include "App/InstructionPanel/InstructionChip.h"
#include "App/InstructionPanel/InstructionInputPanel.h"
#include "App/InstructionPanel/InstructionPanelLayout.h"
#include "App/InstructionPanel/InstructionSurface.h"
#include "TazelKit/Overlay/TazelLoader.h"
#include "tests/Common/OverlayFakes.h"
#include "tests/Common/OverlayShots.h"
#include "tests/Common/QtPrinters.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace tazel {
namespace {

using namespace InstructionPanelLayout;

// The smallest content: no answer, message or action chip. The line height is fractional so that
// rounding shows: 14.2 becomes the 15 used in the expected numbers.
Content plainContent() {
    Content content;
    content.inputLineHeight = 14.2;
    content.chipWidth = 40;
    return content;
}

// The width follows the answer between 240 and 480; the height follows the message, whose text is
// rounded up and kept between 16 and 75. For example, a text height of 40.2 gives a 41 high line
// and a card of 25 + 6 + 41 = 72.
TEST(InstructionPanelLayoutFrames, SizesTheCardForItsRows) {
    struct Case {
        const char* name;
        std::optional<double> answerWidth;
        std::optional<double> outputText; // none: no message; NaN: no text layout
        double surfaceWidth;
        double surfaceHeight;
        std::optional<double> outputHeight;
    };
    const double noLayout = std::nan("");
    const Case cases[] = {
        // 2 x 5 inset + the input's 15.
        {"input only", std::nullopt, std::nullopt, 240, 25, std::nullopt},
        {"short answer keeps 240", 20.0, std::nullopt, 240, 25, std::nullopt},
        // ceil(300.2) + 40 + 10 + 6 + 6
        {"answer widens", 300.2, std::nullopt, 363, 25, std::nullopt},
        {"long answer cut at 480", 2000.0, std::nullopt, 480, 25, std::nullopt},
        {"one-line message", std::nullopt, 13.0, 240, 25 + 6 + 16, 16.0},
        {"message rounded up", std::nullopt, 40.2, 240, 25 + 6 + 41, 41.0},
        {"tall message cut at 75", std::nullopt, 300.0, 240, 25 + 6 + 75, 75.0},
        {"no text layout", std::nullopt, noLayout, 240, 25 + 6 + 16, 16.0},
    };
    for (const Case& c : cases) {
        Content content = plainContent();
        content.answerWidth = c.answerWidth;
        double measuredAt = 0;
        if (c.outputText) {
            const double height = *c.outputText;
            // The height is captured by value, but the width goes back through a reference to this
            // iteration's variable, so the callback may only run while this pass of the loop
            // lasts.
            content.outputTextHeight = [height, &measuredAt](double width) -> std::optional<double> {
                measuredAt = width;
                // NaN stands for a callback that is present but has no height to give. It never
                // compares equal, even to itself, hence isnan. The layout then still reserves the
                // minimum line of 16.
                return std::isnan(height) ? std::nullopt : std::optional<double>(height);
            };
        }
        const Frames f = frames(content);
        EXPECT_EQ(f.surface, QRectF(31, 9, c.surfaceWidth, c.surfaceHeight)) << c.name;
        // The window is larger than the card by fixed margins: 31 on the left, where the loader
        // sits, 9 on the right, and 9 each above and below. A 240 card thus gives a 280 wide
        // panel.
        EXPECT_EQ(f.panelSize, QSizeF(c.surfaceWidth + 40, c.surfaceHeight + 18)) << c.name;
        ASSERT_EQ(f.output.has_value(), c.outputHeight.has_value()) << c.name;
        if (f.output) {
            // The message line is measured at the card's inner width and sits at its bottom.
            EXPECT_EQ(measuredAt, c.surfaceWidth - 10) << c.name;
            EXPECT_EQ(*f.output, QRectF(36, 14, c.surfaceWidth - 10, *c.outputHeight)) << c.name;
        }
    }
}

TEST(InstructionPanelLayoutFrames, PlacesInputChipAndLoaderOnTheTopRow) {
    Content content = plainContent();
    content.outputTextHeight = [](double) { return std::optional<double>(30); };
    const Frames f = frames(content);
    // Card 240 x (10 + 15 + 6 + 30) = 61 at (31, 9); the top row starts 5 below its top edge.
    EXPECT_EQ(f.surface, QRectF(31, 9, 240, 61));
    EXPECT_EQ(f.input, QRectF(36, 50, 230 - 40 - 6, 15));
    // The chip is taller than the input, 18 against 15, so centring it on the row puts it 1.5
    // lower, at 48.5.
    EXPECT_EQ(f.submitChip, QRectF(36 + 230 - 40, 50 + (15 - 18) / 2.0, 40, 18));
    EXPECT_EQ(f.output, QRectF(36, 14, 230, 30));
    // The loader lies outside the card in the left margin, centred on the input row: 50 + 7.5 =
    // 57.5, less half of its 16.
    EXPECT_EQ(f.loader, QRectF(9, 57.5 - 8, 16, 16));
    EXPECT_FALSE(f.actionChip.has_value());

    // The action chip takes a row of its own between the message and the input. The card grows by
    // 20 plus a gap of 6, while the message keeps its place at the bottom.
    content.showsActionChip = true;
    const Frames withChip = frames(content);
    EXPECT_EQ(withChip.surface.height(), 61 + 20 + 6);
    EXPECT_EQ(withChip.actionChip, QRectF(36, 14 + 30 + 6, 230, 20));
}

// Padding of 10 is added before the cap of 140 applies, so 130 just reaches the cap and 400 is cut
// to it.
TEST(InstructionPanelLayoutFrames, ChipWidthIsPaddedAndCapped) {
    EXPECT_EQ(chipWidth(30), 40);
    EXPECT_EQ(chipWidth(130), 140);
    EXPECT_EQ(chipWidth(400), 140);
}

// The panel stands to the right of the anchor with its input row level with the anchor's middle,
// then is moved inside the visible area. Beside the caret, 302 + 5 - 9 = 298 leaves the loader 5
// from the caret, and 410 - 21.5 = 388.5. At the top edge 890 - 21.5 = 868.5 would stick out, so
// 875 - 43 - 4 = 828 is used.
TEST(InstructionPanelLayoutPlacement, KeepsThePanelFourPointsInsideTheScreen) {
    // A panel of 280 x 43 whose input row's middle is 9 + 5 + 15 / 2 = 21.5 above its bottom edge.
    const Frames f = frames(plainContent());
    ASSERT_EQ(f.panelSize, QSizeF(280, 43));
    test::FakeScreens screens; // 1440 x 900, visible 0...1440 x 0...875
    const ScreenInfo second{QRectF(1440, 0, 1000, 800), QRectF(1440, 0, 1000, 780)};
    struct Case {
        const char* name;
        std::vector<ScreenInfo> screens;
        QRectF anchor;
        QPointF origin;
    };
    // A copy, because the loop below overwrites the fake's list for each case.
    const std::vector<ScreenInfo> one = screens.list;
    const Case cases[] = {
        // x = maxX + 5 - 9, y = midY - 21.5
        {"beside a caret", one, QRectF(300, 400, 2, 20), QPointF(298, 388.5)},
        {"right edge", one, QRectF(1400, 400, 2, 20), QPointF(1440 - 280 - 4, 388.5)},
        {"left edge", one, QRectF(-2, 400, 2, 20), QPointF(4, 388.5)},
        {"bottom edge", one, QRectF(300, 0, 2, 20), QPointF(298, 4)},
        {"top edge", one, QRectF(300, 880, 2, 20), QPointF(298, 875 - 43 - 4)},
        {"on the second screen",
         {one.front(), second},
         QRectF(2430, 400, 2, 20),
         QPointF(2440 - 280 - 4, 388.5)},
        {"on no screen: the main one", one, QRectF(3000, 2000, 2, 20), QPointF(1156, 828)},
        {"no screens: unclamped", {}, QRectF(3000, 2000, 2, 20), QPointF(2998, 1988.5)},
    };
    for (const Case& c : cases) {
        screens.list = c.screens;
        EXPECT_EQ(panelFrame(f, c.anchor, screens), QRectF(c.origin, QSizeF(280, 43))) << c.name;
    }
}

// When the panel cannot fit, both insets cannot hold. The panel is 520 wide on a 400 wide screen,
// so keeping its right edge at 396 pushes its left edge to -124, off the screen.
TEST(InstructionPanelLayoutPlacement, TooWideForTheScreenKeepsTheRightInset) {
    Content content = plainContent();
    content.answerWidth = 2000;
    const Frames f = frames(content);
    test::FakeScreens screens;
    screens.list = {{QRectF(0, 0, 400, 30), QRectF(0, 0, 400, 30)}};
    const QRectF frame = panelFrame(f, QRectF(10, 10, 2, 10), screens);
    EXPECT_EQ(frame.right(), 400 - 4);
    EXPECT_EQ(frame.top(), 4); // too tall as well: the bottom inset wins
}

// A panel laid out beside a caret, with a counter for each callback. The desktop is declared
// before the panel because the panel is built from its environment and must be destroyed first.
struct PanelFixture : ::testing::Test {
    test::FakeOverlayDesktop desktop;
    InstructionInputPanel panel{desktop.environment()};
    int escapes = 0;
    int submits = 0;
    int histories = 0;
    int edits = 0;
    const QRectF anchor{300, 400, 2, 20};

    PanelFixture() {
        panel.onEscape = [this] { ++escapes; };
        panel.onSubmit = [this] { ++submits; };
        panel.onHistory = [this] { ++histories; };
        panel.onTextEdited = [this] { ++edits; };
        // The second argument tells whether the input's text is an answer; only then may the text
        // widen the panel.
        panel.layout(anchor, false);
    }

    // Delivers the key straight to the target, whichever widget has the focus, and handles it
    // before returning, so counters can be checked at once. The result tells whether the event was
    // left accepted.
    static bool press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    // Acts as an input method: a non-empty preedit starts or changes a composition, and an empty
    // one ends it without committing text.
    void compose(const QString& preedit) {
        QInputMethodEvent event(preedit, {});
        QApplication::sendEvent(panel.input(), &event);
    }
    // Sends one key press per character, carrying only the text and no key code, so each character
    // counts as a separate edit.
    void type(const QString& text) {
        for (const QChar c : text) {
            press(panel.input(), 0, Qt::NoModifier, QString(c));
        }
    }
};

TEST_F(PanelFixture, Is280WideWithoutAnAnswerAndAtMost520WithOne) {
    ASSERT_TRUE(panel.frame().has_value());
    EXPECT_EQ(panel.frame()->width(), 280);
    EXPECT_EQ(panel.width(), 280);

    panel.input()->setText(QStringLiteral("Paris is the capital and largest city of France."));
    panel.layout(anchor, true);
    EXPECT_GT(panel.frame()->width(), 280);
    EXPECT_LT(panel.frame()->width(), 520);

    // Wide enough in any usual font to pass the card's limit of 480, which with the margins of 40
    // makes 520.
    panel.input()->setText(QString(200, u'w'));
    panel.layout(anchor, true);
    EXPECT_EQ(panel.frame()->width(), 520);
    // The same text as an instruction does not widen the panel.
    panel.layout(anchor, false);
    EXPECT_EQ(panel.frame()->width(), 280);
}

TEST_F(PanelFixture, MessageLineShowsAtMost75PointsOfText) {
    EXPECT_TRUE(panel.output()->isHidden());
    panel.setMessage(QStringLiteral("The original field changed. Close this and try again."));
    panel.layout(anchor, false);
    EXPECT_FALSE(panel.output()->isHidden());
    const int oneMessage = panel.output()->height();
    EXPECT_GE(oneMessage, 16);
    EXPECT_LT(oneMessage, 75);

    QStringList lines;
    for (int i = 0; i < 20; ++i) {
        lines << QStringLiteral("Line %1 of a long message").arg(i);
    }
    panel.setMessage(lines.join(u'\n'));
    panel.layout(anchor, false);
    EXPECT_EQ(panel.output()->height(), 75);
    // Margins 9 + 9, card insets 5 + 5, the input row, the gap of 6 and the capped message. The
    // input's height is read from the widget because it depends on the font.
    EXPECT_EQ(panel.frame()->height(), 18 + 10 + panel.input()->height() + 6 + 75);

    panel.setMessage(QString());
    panel.layout(anchor, false);
    EXPECT_TRUE(panel.output()->isHidden());
}

// While a composition is open its keys belong to the input method, so Escape, Return and Up must
// not reach the callbacks; otherwise confirming a candidate would submit a half-written
// instruction. Up asks for the history only when the input holds no text.
TEST_F(PanelFixture, KeysOfTheInput) {
    struct Case {
        const char* name;
        QString text;
        bool composing;
        int key;
        int escapes, submits, histories;
    };
    const Case cases[] = {
        {"Escape", "make it shorter", false, Qt::Key_Escape, 1, 0, 0},
        {"Return", "make it shorter", false, Qt::Key_Return, 0, 1, 0},
        {"keypad Enter", "", false, Qt::Key_Enter, 0, 1, 0},
        {"Up on an empty input", "", false, Qt::Key_Up, 0, 0, 1},
        {"Up with text", "make it shorter", false, Qt::Key_Up, 0, 0, 0},
        {"Tab", "make it shorter", false, Qt::Key_Tab, 0, 0, 0},
        {"Shift+Tab", "", false, Qt::Key_Backtab, 0, 0, 0},
        {"Escape while composing", "", true, Qt::Key_Escape, 0, 0, 0},
        {"Return while composing", "", true, Qt::Key_Return, 0, 0, 0},
        {"Up while composing", "", true, Qt::Key_Up, 0, 0, 0},
    };
    panel.orderFront();
    for (const Case& c : cases) {
        escapes = submits = histories = 0;
        panel.input()->setText(c.text);
        compose(c.composing ? QStringLiteral("ni") : QString());
        ASSERT_EQ(panel.isComposing(), c.composing) << c.name;
        press(panel.input(), c.key);
        EXPECT_EQ(escapes, c.escapes) << c.name;
        EXPECT_EQ(submits, c.submits) << c.name;
        EXPECT_EQ(histories, c.histories) << c.name;
        // Ends the composition so that it cannot leak into the next case.
        compose(QString());
    }
}

// With text present, Up goes to the start of the line instead of the history. Tab and Shift+Tab
// neither move the focus nor insert a character.
TEST_F(PanelFixture, UpWithTextMovesTheCaretAndTabKeepsTheFocus) {
    panel.orderFront();
    type(QStringLiteral("shorter"));
    ASSERT_EQ(panel.input()->cursorPosition(), 7);
    press(panel.input(), Qt::Key_Up);
    EXPECT_EQ(panel.input()->cursorPosition(), 0);
    EXPECT_EQ(histories, 0);

    press(panel.input(), Qt::Key_Tab);
    press(panel.input(), Qt::Key_Backtab);
    EXPECT_EQ(panel.focusWidget(), panel.input());
    EXPECT_EQ(panel.input()->text(), QStringLiteral("shorter"));
}

// The message line can take the focus, for instance to select its text, so it has to pass Return
// and Escape on to the panel's callbacks.
TEST_F(PanelFixture, ReturnOnTheFocusedMessageLineSubmits) {
    panel.setMessage(QStringLiteral("Nothing to fix."));
    panel.layout(anchor, false);
    panel.orderFront();
    panel.output()->setFocus();
    press(panel.output(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    press(panel.output(), Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    // Other keys stay with the message line.
    press(panel.output(), Qt::Key_Up);
    EXPECT_EQ(histories, 0);
}

// Relies on a distinction QLineEdit makes: setText() changes the text without emitting textEdited,
// while key presses emit it, here once for each of the two characters.
TEST_F(PanelFixture, OnlyTheUsersTypingCountsAsAnEdit) {
    panel.input()->setText(QStringLiteral("set by the program"));
    EXPECT_EQ(edits, 0);
    panel.orderFront();
    type(QStringLiteral("ab"));
    EXPECT_EQ(edits, 2);
}

TEST_F(PanelFixture, SubmitChipSubmits) {
    EXPECT_EQ(panel.submitChip()->title(), QStringLiteral("Ctrl ↩"));
    EXPECT_EQ(panel.submitChip()->toolTip(), QStringLiteral("Apply (Return or right Ctrl)"));
    EXPECT_EQ(panel.submitChip()->accessibleName(), QStringLiteral("Apply"));
    EXPECT_EQ(panel.submitChip()->sizeHint().height(), 18);
    panel.submitChip()->click();
    EXPECT_EQ(submits, 1);
    EXPECT_TRUE(panel.actionChip()->isHidden());
}

// A close request is turned into onEscape and the window stays visible, which leaves the actual
// hiding to whoever handles the callback.
TEST_F(PanelFixture, ClosingTheWindowIsEscape) {
    panel.orderFront();
    panel.close();
    EXPECT_EQ(escapes, 1);
    EXPECT_TRUE(panel.isVisible());
}

// Going busy replaces the loader object, so a pointer kept from before may no longer be valid;
// here it is only compared, not dereferenced. A repeated setBusy(true) must keep the current
// loader.
TEST_F(PanelFixture, BusySwapsTheLoader) {
    const TazelLoader* resting = panel.loader();
    panel.setBusy(true);
    EXPECT_NE(panel.loader(), resting);
    EXPECT_EQ(panel.loader()->geometry().size(), QSize(16, 16));
    const TazelLoader* animating = panel.loader();
    panel.setBusy(true);
    EXPECT_EQ(panel.loader(), animating);
}

// Only the label is shortened. The choice is reported by index, so the caller can still find the
// full 90 character entry.
TEST_F(PanelFixture, HistoryMenuListsEntriesCutTo70Characters) {
    panel.orderFront();
    const QString longEntry = QString(90, u'x');
    std::vector<int> chosen;
    int closed = 0;
    panel.showHistory(
        {QStringLiteral("newest"), longEntry}, [&](int index) { chosen.push_back(index); },
        [&] { ++closed; });
    QMenu* menu = panel.historyMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0)->text(), QStringLiteral("newest"));
    EXPECT_EQ(items.at(1)->text(), QString(70, u'x'));
    items.at(1)->trigger();
    // Hiding the menu reports the close, once, after the choice has arrived. It also happens
    // before the locals captured by reference go out of scope.
    menu->hide();
    EXPECT_EQ(chosen, std::vector<int>{1});
    EXPECT_EQ(closed, 1);
}

// Saves pictures of the panel's main states; apart from the position near the corner, nothing is
// compared here.
TEST_F(PanelFixture, Shots) {
    panel.layout(anchor, false);
    test::saveOverlayShot(panel, QStringLiteral("instruction-empty"));

    panel.input()->setText(QStringLiteral("Make it friendlier"));
    panel.layout(anchor, false);
    test::saveOverlayShot(panel, QStringLiteral("instruction-typed"));

    panel.setBusy(true);
    test::saveOverlayShot(panel, QStringLiteral("instruction-loading"));
    panel.setBusy(false);

    panel.input()->setText(QStringLiteral("Paris is the capital and largest city of France."));
    panel.input()->selectAll();
    panel.layout(anchor, true);
    test::saveOverlayShot(panel, QStringLiteral("instruction-answer"));

    panel.input()->setText(QStringLiteral("Make it friendlier"));
    panel.setMessage(QStringLiteral("Couldn't verify the change. Check the field; use Undo if needed."));
    panel.layout(anchor, false);
    test::saveOverlayShot(panel, QStringLiteral("instruction-error"));

    panel.setMessage(QString());
    panel.input()->clear();
    panel.layout(QRectF(1436, 2, 2, 20), false);
    // Both directions are clamped: x would be 1438 + 5 - 9 = 1434, and the anchor's middle at 12
    // is too low for the input row. In these coordinates topLeft() is the lower left corner on
    // screen.
    EXPECT_EQ(panel.frame()->topLeft(), QPointF(1440 - 280 - 4, 4));
    test::saveOverlayShot(panel, QStringLiteral("instruction-near-edge"));
}

// Without a compositing manager the panel shows only its card and a chip around its loader: the
// margins, which would come out black, are cut away; with one the whole window shows.
TEST_F(PanelFixture, WithoutCompositingTheWindowIsShapedToTheCardAndTheLoader) {
    EXPECT_FALSE(panel.isShaped());
    desktop.compositing->setActive(false);
    ASSERT_TRUE(panel.isShaped());
    // The mask and the child geometries are in widget coordinates, where y grows downwards, unlike
    // the panel's frame.
    const QRegion shape = panel.mask();
    const QRect card = panel.surface()->geometry();
    EXPECT_TRUE(shape.contains(card.center()));
    EXPECT_TRUE(shape.contains(QPoint(card.center().x(), card.top())));
    EXPECT_FALSE(shape.contains(card.topLeft())); // a rounded corner
    EXPECT_TRUE(shape.contains(panel.loader()->geometry().center()));
    EXPECT_FALSE(shape.contains(QPoint(1, 1)));
    EXPECT_FALSE(shape.contains(QPoint(card.center().x(), card.bottom() + 2)));
    // The loader's chip reaches 2 beyond the loader on each side, making 20 x 20; together with
    // the card it spans the whole shape.
    EXPECT_EQ(shape.boundingRect(), card.united(panel.loader()->geometry().adjusted(-2, -2, 2, 2)));

    // A message line makes the card taller; the shape follows.
    panel.setMessage(QStringLiteral("Done"));
    panel.layout(anchor, false);
    // The geometry is read again because the earlier copy of the card predates the message. The
    // loader stays beside the top row, so the card alone sets the lower edge.
    EXPECT_EQ(panel.mask().boundingRect().bottom(), panel.surface()->geometry().bottom());

    desktop.compositing->setActive(true);
    EXPECT_FALSE(panel.isShaped());
    // Qt returns an empty region from mask() when no mask is set, so empty here means the whole
    // window shows.
    EXPECT_TRUE(panel.mask().isEmpty());
}

} // namespace
} // namespace tazel
