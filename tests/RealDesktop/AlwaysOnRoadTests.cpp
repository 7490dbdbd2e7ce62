/*
 * Runs always-on checking end to end on a real desktop: keys typed through XTest, a canned answer
 * on the loopback, and the result read back from the GTK window. Each test begins with `start`,
 * which composes the program in one mode and returns once the field shows the misspelt sentence.
 * From there the tests poll, because the check, the pill and the write all happen asynchronously.
 */
#include "App/AlwaysOn/AlwaysOnCoordinator.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "TazelKit/Overlay/CommandPillButton.h"
#include "TazelKit/Overlay/FixReviewView.h"
#include "TazelKit/Overlay/OverlayPanel.h"
#include "tests/Common/QtPrinters.h"
#include "tests/RealDesktop/ProgramRoad.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

const QString misspelt = QStringLiteral("I beleive teh meeting is tommorow. ");
const QString corrected = QStringLiteral("I believe the meeting is tomorrow. ");

// Always-on checking with the user's own key: the user types a sentence with typos into an empty
// field and pauses; the check's answer is offered in the pill or written at once.
class AlwaysOnRoadTest : public ProgramRoadTest {
protected:
    // The order matters: the answer is set up and the watcher is on the empty field before the
    // first key, so the typing itself sets off the check.
    void start(AlwaysOnMode mode) {
        Switches switches;
        switches.alwaysOn = mode;
        compose(switches);
        anthropicAnswers(corrected);
        ASSERT_TRUE(program->alwaysOn().watcher().isRunning());
        element = prepare(field, QString());
        ASSERT_TRUE(element);
        ASSERT_TRUE(watches(program->alwaysOn().watcher(), element));
        ASSERT_TRUE(typeWithXTest(misspelt));
        ASSERT_TRUE(pumpUntil([&] { return text() == misspelt; }));
    }

    // A value that can't be read becomes an empty string, so a polling comparison with either
    // sentence simply goes on waiting.
    QString text() { return desktop->gtk->value(QStringLiteral("view")).value_or(QString()); }

    // Clicks a button of the pill, through XTest, where it shows on the screen.
    void click(const char* name) {
        CommandPillButton* button = nullptr;
        // The button is looked up anew on each poll, and its window must be exposed, since an
        // XTest click goes to a point on the screen rather than to a widget.
        ASSERT_TRUE(pumpUntil([&] {
            OverlayPanel* panel = program->alwaysOn().pill().panel();
            button = panel != nullptr && panel->content() != nullptr
                         ? panel->content()->findChild<CommandPillButton*>(QString::fromLatin1(name))
                         : nullptr;
            return button != nullptr && button->isVisible() && panel->windowHandle() != nullptr &&
                   panel->windowHandle()->isExposed();
        })) << name;
        const QPoint center = button->mapToGlobal(button->rect().center());
        ASSERT_TRUE(clickWithXTest(center.x(), center.y()));
    }

    // Must stay the field named "view", which `text` reads by name.
    const Field& field = allFields()[1]; // the GTK text view
    AXElement element;
};

TEST_F(AlwaysOnRoadTest, SuggestOffersTheCorrectionInThePillAndApplyWritesIt) {
    start(AlwaysOnMode::suggest);
    ASSERT_TRUE(pumpUntil([&] { return program->alwaysOn().pill().isVisible(); }));
    EXPECT_EQ(text(), misspelt);

    // The second click waits for its own button to show.
    click(FixReviewView::reviewButtonName);
    click(FixReviewView::actionButtonName);

    EXPECT_TRUE(pumpUntil([&] { return text() == corrected; })) << text().toStdString();
    ASSERT_TRUE(settles());
    EXPECT_EQ(program->undoStore().count(), 1);
    // An empty selection after the last character: both sentences have 35 UTF-16 units, so {35,
    // 0}.
    EXPECT_EQ(selectionOf(element), (TextRange{corrected.size(), 0}));
}

TEST_F(AlwaysOnRoadTest, AutomaticWritesTheCorrectionAndShiftDoubleTapPutsItBack) {
    start(AlwaysOnMode::auto_);
    ASSERT_TRUE(pumpUntil([&] { return text() == corrected; })) << text().toStdString();
    ASSERT_TRUE(settles());
    EXPECT_EQ(program->undoStore().count(), 1);
    EXPECT_EQ(selectionOf(element), (TextRange{corrected.size(), 0}));

    doubleTap(true);

    EXPECT_TRUE(pumpUntil([&] { return text() == misspelt; })) << text().toStdString();
    EXPECT_TRUE(settles());
    // Undoing used up the entry.
    EXPECT_EQ(program->undoStore().count(), 0);
}

} // namespace

} // namespace tazel::test
