#include "App/Shell/StatusItemController.h"
#include "TazelKit/Engine/Fix/UndoStore.h"
#include "tests/Common/QtPrinters.h"
#include "tests/RealDesktop/ProgramRoad.h"

#include "Platform/Linux/LinuxAccessibility.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

// A double tap over a window that does not answer (stopped with SIGSTOP once its entry has the
// focus and a text) ends with a message, never in silence, and leaves the program free.
class SlowApplicationRoadTest : public ProgramRoadTest {
protected:
    void SetUp() override {
        ProgramRoadTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        compose(Switches{});
        window = desktop->startGtkWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(desktop->waitUntilPublished(window->pid()));
        ASSERT_TRUE(window->set(QStringLiteral("entry"), QStringLiteral("Teh text of a busy editor")));
        ASSERT_TRUE(window->focus(QStringLiteral("entry")));
        ASSERT_TRUE(desktop->focusedElement(window->pid()));
        ASSERT_TRUE(pumpUntil([&] { return desktop->workspace->frontmostProcess() == window->pid(); }));
        window->stop();
    }

    void TearDown() override {
        if (window) {
            window->resume();
        }
        window.reset(); // before the GTK window of the suite is brought back to the front
        ProgramRoadTest::TearDown();
    }

    std::unique_ptr<TestApplication> window;
};

TEST_F(SlowApplicationRoadTest, ADoubleTapEndsWithAMessage) {
    doubleTap();

    // The field cannot be read through Accessibility, nor copied to the clipboard.
    EXPECT_EQ(awaitHUDMessage(), QStringLiteral("Couldn't read text from this app."));
    EXPECT_TRUE(settles());
    EXPECT_EQ(program->undoStore().count(), 0);
    EXPECT_TRUE(anthropic.requestsTo("/v1/messages").empty());
}

// The program hears every focus event: the focused field of an application that does not answer
// is known from them, without a call that waits on the application.
TEST_F(RealDesktopTest, TheFocusedFieldOfAnApplicationThatDoesNotAnswerIsKnownFromItsFocusEvents) {
    std::unique_ptr<TestApplication> window = desktop->startGtkWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(desktop->waitUntilPublished(window->pid()));
    // Nothing of the window's text view is known but what its events tell.
    LinuxAccessibility& accessibility = *desktop->accessibility;
    std::vector<AXElement> focusedHeard;
    auto observer = accessibility.createObserver(
        window->pid(), [&](const AXElement& element, const QString&) { focusedHeard.push_back(element); });
    ASSERT_TRUE(observer.ok());
    const AXElement application = accessibility.applicationElement(window->pid());
    ASSERT_EQ(observer.value->addNotification(application, QStringLiteral("AXFocusedUIElementChanged")),
              AXError::success);
    // The window active first, by the X server and by GTK itself: a field focused in a window that
    // is not active yet is told focused by its event but not by its states, and the program takes
    // the states' word.
    ASSERT_TRUE(pumpUntil([&] {
        return inputFocusProcess() == window->pid() &&
               application->copyAttributeValue(QStringLiteral("AXFocusedWindow")).ok();
    }));
    focusedHeard.clear();
    ASSERT_TRUE(window->focus(QStringLiteral("view")));
    // Its entry had the focus before: wait for the event of the view itself.
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(focusedHeard.begin(), focusedHeard.end(), [](const AXElement& element) {
            return element->copyAttributeValue(QStringLiteral("AXRole")).value.string() ==
                   QStringLiteral("AXTextArea");
        });
    }));

    window->stop();
    QElapsedTimer elapsed;
    elapsed.start();
    const AXResult<AXAttributeValue> focused =
        application->copyAttributeValue(QStringLiteral("AXFocusedUIElement"));
    const qint64 waited = elapsed.elapsed();
    window->resume();

    ASSERT_TRUE(focused.ok());
    EXPECT_LT(waited, RealDesktop::timeout.count());
    EXPECT_EQ(focused.value.element()->copyAttributeValue(QStringLiteral("AXRole")).value.string(),
              QStringLiteral("AXTextArea"));
    // The suite's GTK window in front again once this one is gone.
    window.reset();
    desktop->gtk->present();
    pumpUntil([&] { return desktop->workspace->frontmostProcess() == desktop->gtk->pid(); });
}

} // namespace

} // namespace tazel::test
