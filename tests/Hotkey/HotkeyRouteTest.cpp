/*
 * Checks how a text and an optional default action are turned into a route, either a run or the
 * menu, and into the inline action to carry out. Both are table tests: a row holds the inputs and
 * the expected value, and one loop feeds them to the function under test. The test between them
 * guards the equality that the route table relies on, since a comparison blind to the action would
 * let wrong rows pass.
 */
#include "TazelKit/Hotkey/HotkeyRoute.h"

#include <gtest/gtest.h>

#include <vector>

namespace tazel {
namespace {

struct RouteRow {
    const char* name;
    // No value means there was no text at all, which the table keeps apart from an empty or blank
    // string.
    std::optional<QString> text;
    std::optional<ActionChoice> defaultAction;
    HotkeyRoute expected;
};

TEST(HotkeyRoute, ResolvesTheFirstMatchingRule) {
    // The rows fix the order of the rules: a command in the text wins, then the default, then the
    // menu for other prose; blank or absent text with no default runs without a choice. So "@upper
    // hello" with shorter() as the default gives run() with no choice, not run(shorter()).
    const std::vector<RouteRow> rows = {
        {"noTextNoDefault", std::nullopt, std::nullopt, HotkeyRoute::run()},
        {"noTextRunsTheDefault", std::nullopt, ActionChoice::shorter(),
         HotkeyRoute::run(ActionChoice::shorter())},
        {"commandBeatsTheDefault", QStringLiteral("@upper hello"), ActionChoice::shorter(),
         HotkeyRoute::run()},
        {"askAnywhereBeatsTheMenu", QStringLiteral("so @ask what now"), std::nullopt, HotkeyRoute::run()},
        {"arithmeticIsACommand", QStringLiteral("12 * 3"), std::nullopt, HotkeyRoute::run()},
        {"defaultOverTheMenu", QStringLiteral("hello world"),
         ActionChoice::translate(QStringLiteral("German")),
         HotkeyRoute::run(ActionChoice::translate(QStringLiteral("German")))},
        {"blankTextWithDefault", QStringLiteral("  \n\t \r\n"), ActionChoice::clearer(),
         HotkeyRoute::run(ActionChoice::clearer())},
        {"proseWithoutDefaultShowsTheMenu", QStringLiteral("hello world"), std::nullopt, HotkeyRoute::menu()},
        {"blankTextWithoutDefault", QStringLiteral("  \n\t \r\n"), std::nullopt, HotkeyRoute::run()},
        {"emptyTextWithoutDefault", QString(), std::nullopt, HotkeyRoute::run()},
        {"unknownCommandWordIsProse", QStringLiteral("@uppercase hello"), std::nullopt, HotkeyRoute::menu()},
    };
    for (const RouteRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HotkeyRoute::resolve(row.text, row.defaultAction), row.expected);
    }
}

TEST(HotkeyRoute, RoutesAreEqualOnlyWithTheSameCaseAndAction) {
    EXPECT_EQ(HotkeyRoute::menu(), HotkeyRoute::menu());
    EXPECT_EQ(HotkeyRoute::run(ActionChoice::fix()), HotkeyRoute::run(ActionChoice::fix()));
    EXPECT_NE(HotkeyRoute::run(), HotkeyRoute::menu());
    EXPECT_NE(HotkeyRoute::run(), HotkeyRoute::run(ActionChoice::fix()));
    // Same kind of action, different language: the comparison has to reach into the choice's
    // parameter.
    EXPECT_NE(HotkeyRoute::run(ActionChoice::translate(QStringLiteral("German"))),
              HotkeyRoute::run(ActionChoice::translate(QStringLiteral("French"))));
    EXPECT_FALSE(HotkeyRoute::menu().choice().has_value());
}

struct ActionRow {
    const char* name;
    QString text;
    std::optional<ActionChoice> defaultAction;
    // No value stands for no inline action, which both a fix default and a missing default give
    // for plain text.
    std::optional<InlineAction> expected;
};

TEST(HotkeyRoute, ActionIsTheTextsCommandElseTheDefaultsAction) {
    // The action carries the text ready for use: "@upper hello" loses its command word and " hello
    // world\n" its outer whitespace.
    const std::vector<ActionRow> rows = {
        {"commandBeatsTheDefault", QStringLiteral("@upper hello"), ActionChoice::shorter(),
         InlineAction::transform(TextTransform::uppercase, QStringLiteral("hello"))},
        {"calculationWithoutDefault", QStringLiteral("12 * 3"), std::nullopt,
         InlineAction::calculate(QStringLiteral("12 * 3"))},
        {"defaultRewritesTheText", QStringLiteral(" hello world\n"), ActionChoice::shorter(),
         InlineAction::rewrite(RewriteInstruction::shorter(), QStringLiteral("hello world"))},
        {"translationKeepsItsLanguage", QStringLiteral("hello"),
         ActionChoice::translate(QStringLiteral("German")),
         InlineAction::rewrite(RewriteInstruction::translate(QStringLiteral("German")),
                               QStringLiteral("hello"))},
        {"fixHasNoInlineAction", QStringLiteral("hello"), ActionChoice::fix(), std::nullopt},
        {"nothingWithoutCommandOrDefault", QStringLiteral("hello"), std::nullopt, std::nullopt},
    };
    for (const ActionRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HotkeyRoute::action(row.text, row.defaultAction), row.expected);
    }
}

} // namespace
} // namespace tazel
