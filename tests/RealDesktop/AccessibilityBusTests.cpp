#include "tests/Common/AsyncTesting.h"
#include "tests/Common/LogCapture.h"
#include "tests/RealDesktop/RealDesktop.h"

#include <gtest/gtest.h>

#include <optional>

namespace tazel::test {

namespace {

const QString kValue = QStringLiteral("AXValue");

// The text of the element's AXValue, or nothing when it cannot be read.
std::optional<QString> valueOf(const AXElement& element) {
    const auto answer = element->copyAttributeValue(kValue);
    return answer.ok() ? answer.value.string() : std::nullopt;
}

// A GTK window started now, with its entry focused and holding `text`; nothing when it is not
// reached through accessibility.
struct ReachedWindow {
    std::unique_ptr<TestApplication> window;
    AXElement entry;
};

ReachedWindow startAndReach(RealDesktop& desktop, const QString& text) {
    ReachedWindow reached{desktop.startGtkWindow(), nullptr};
    if (!reached.window || !desktop.waitUntilPublished(reached.window->pid()) ||
        !reached.window->set(QStringLiteral("entry"), text) ||
        !reached.window->focus(QStringLiteral("entry"))) {
        return reached;
    }
    reached.entry = desktop.focusedElement(reached.window->pid());
    return reached;
}

// The session's accessibility bus is restarted under the program: the program connects to the new
// bus and says so, reaches the applications started since (which the new bus gives the bus names
// the old one had given others), and an element of the old bus no longer answers, least of all
// with another application's text.
TEST_F(RealDesktopTest, ARestartedAccessibilityBusIsConnectedToAgain) {
    const ReachedWindow before = startAndReach(*desktop, QStringLiteral("a window on the old bus"));
    ASSERT_TRUE(before.entry);
    ASSERT_EQ(valueOf(before.entry), QStringLiteral("a window on the old bus"));

    LogCapture log;
    QString problem;
    ASSERT_TRUE(desktop->session->restartAccessibilityBus(problem)) << problem.toStdString();
    // The switch the desktop keeps in its settings; the test session's settings live in memory.
    ASSERT_TRUE(pumpUntil([&] { return desktop->accessibility->setAccessibilityEnabled(true); }));
    ASSERT_TRUE(pumpUntil([&] {
        return log.anyMessageContains(u"Connected to the accessibility bus again");
    })) << "the program did not connect to the restarted bus";

    // Two applications started since, each reached with its own text.
    const ReachedWindow first = startAndReach(*desktop, QStringLiteral("first window after the restart"));
    const ReachedWindow second = startAndReach(*desktop, QStringLiteral("second window after the restart"));
    ASSERT_TRUE(first.entry) << "an application started after the restart is not reached";
    ASSERT_TRUE(second.entry) << "an application started after the restart is not reached";
    EXPECT_EQ(valueOf(first.entry), QStringLiteral("first window after the restart"));
    EXPECT_EQ(valueOf(second.entry), QStringLiteral("second window after the restart"));

    EXPECT_FALSE(valueOf(before.entry).has_value()) << "an element of the old bus still answers";

    // The shared test windows stay on the old bus: they are started anew for the tests that follow.
    desktop->gtk = desktop->startGtkWindow();
    desktop->qt = TestApplication::startQtFields(problem);
    ASSERT_TRUE(desktop->gtk && desktop->qt) << problem.toStdString();
    ASSERT_TRUE(desktop->waitUntilPublished(desktop->gtk->pid()));
    ASSERT_TRUE(desktop->waitUntilPublished(desktop->qt->pid()));
}

} // namespace

} // namespace tazel::test
