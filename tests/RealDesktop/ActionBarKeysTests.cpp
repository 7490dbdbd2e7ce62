#include "TazelKit/Overlay/ActionBarController.h"
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <future>

namespace tazel::test {

namespace {

constexpr quint32 leftArrow = 0xff51;
constexpr quint32 rightArrow = 0xff53;
constexpr quint32 escape = 0xff1b;
constexpr quint16 leftArrowKeyCode = 123;

using ActionBarKeysTest = RealDesktopTest;

TEST_F(ActionBarKeysTest, ArrowsAndEscapeGoToTheBarWhileItShowsAndToTheApplicationAfter) {
    const Field entry = allFields()[0];
    // The bar goes when another application comes to the front: the window's own activation must
    // have been told before the bar shows.
    const qint32 pid = desktop->gtk->pid();
    bool activated = desktop->workspace->frontmostProcess() == pid;
    const auto activation = desktop->workspace->observeActivation(
        [&](const AppRef& app) { activated = activated || (app && app->processIdentifier() == pid); });
    const AXElement element = entry.prepare(*desktop, QStringLiteral("abcdef"));
    ASSERT_TRUE(element);
    ASSERT_TRUE(pumpUntil([&] { return activated; }));
    const auto caret = [&] {
        return element->copyAttributeValue(QStringLiteral("AXSelectedTextRange")).value.range();
    };
    ASSERT_EQ(caret(), (TextRange{6, 0}));

    ActionBarController bar(*desktop->keyboard, *desktop->workspace,
                            OverlayEnvironment::system(desktop->clock));
    int dismissed = 0;
    bar.show(
        std::nullopt, std::nullopt,
        {{QStringLiteral("one"), QStringLiteral("One"), std::nullopt},
         {QStringLiteral("two"), QStringLiteral("Two"), std::nullopt},
         {QStringLiteral("three"), QStringLiteral("Three"), std::nullopt}},
        [](const ActionBarItem&) {}, [&] { ++dismissed; });
    ASSERT_TRUE(bar.isVisible());

    ASSERT_TRUE(pressWithXTest({{rightArrow, true}, {rightArrow, false}}));
    EXPECT_TRUE(pumpUntil([&] { return bar.model().selected.value() == 1; }));
    ASSERT_TRUE(
        pressWithXTest({{leftArrow, true}, {leftArrow, false}, {leftArrow, true}, {leftArrow, false}}));
    EXPECT_TRUE(pumpUntil([&] { return bar.model().selected.value() == 2; }));
    ASSERT_TRUE(pressWithXTest({{escape, true}, {escape, false}}));
    EXPECT_TRUE(pumpUntil([&] { return dismissed == 1; }));
    EXPECT_FALSE(bar.isVisible());

    // Now the arrow reaches the field: one step left of where the caret stayed all along.
    ASSERT_TRUE(pressWithXTest({{leftArrow, true}, {leftArrow, false}}));
    EXPECT_TRUE(pumpUntil([&] {
        return caret() == TextRange{5, 0};
    })) << caret().value_or(TextRange{}).location;
}

// The program hangs while the bar shows: after about two seconds its keys go back to the other
// applications, so the user's arrow reaches the field; once the program runs again the bar takes
// them again, and the arrow typed in between moved the caret only, not the bar's selection.
TEST_F(ActionBarKeysTest, AHungProgramGivesTheKeysBackAndTakesThemAgainWhenItRuns) {
    const Field entry = allFields()[0];
    const AXElement element = entry.prepare(*desktop, QStringLiteral("abcdef"));
    ASSERT_TRUE(element);
    const auto caret = [&] {
        return element->copyAttributeValue(QStringLiteral("AXSelectedTextRange")).value.range();
    };
    ASSERT_EQ(caret(), (TextRange{6, 0}));

    ActionBarController bar(*desktop->keyboard, *desktop->workspace,
                            OverlayEnvironment::system(desktop->clock));
    bar.show(
        std::nullopt, std::nullopt,
        {{QStringLiteral("one"), QStringLiteral("One"), std::nullopt},
         {QStringLiteral("two"), QStringLiteral("Two"), std::nullopt}},
        [](const ActionBarItem&) {}, [] {});
    ASSERT_TRUE(bar.isVisible());
    ASSERT_TRUE(grabbedElsewhere(leftArrow));
    int leftReleases = 0;
    const auto monitor = desktop->keyboard->addGlobalMonitor(
        eventMaskBit(InputEvent::Type::keyUp),
        [&](const InputEvent& event) { leftReleases += event.keyCode == leftArrowKeyCode; });

    // The main thread is held here while another thread waits for the key to come free and types.
    auto typed = std::async(std::launch::async, [] {
        const QDeadlineTimer deadline(8000);
        while (grabbedElsewhere(leftArrow)) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(50);
        }
        return pressWithXTest({{leftArrow, true}, {leftArrow, false}});
    });
    ASSERT_EQ(typed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_TRUE(typed.get()) << "the bar's keys stayed taken while the program hung";

    EXPECT_TRUE(pumpUntil([&] { return caret() == TextRange{5, 0}; }));
    ASSERT_TRUE(pumpUntil([&] { return leftReleases == 1; }));
    EXPECT_EQ(bar.model().selected.value(), 0);
    EXPECT_TRUE(bar.isVisible());
    ASSERT_TRUE(pumpUntil([&] { return grabbedElsewhere(leftArrow); }));

    ASSERT_TRUE(pressWithXTest({{rightArrow, true}, {rightArrow, false}}));
    EXPECT_TRUE(pumpUntil([&] { return bar.model().selected.value() == 1; }));
    EXPECT_EQ(caret(), (TextRange{5, 0}));
    bar.hide();
}

} // namespace

} // namespace tazel::test
