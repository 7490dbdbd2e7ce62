#include "TazelKit/Overlay/ActionBarController.h"
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

constexpr quint32 leftArrow = 0xff51;
constexpr quint32 rightArrow = 0xff53;
constexpr quint32 escape = 0xff1b;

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

} // namespace

} // namespace tazel::test
