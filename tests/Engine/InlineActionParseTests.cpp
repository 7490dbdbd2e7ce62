/*
 * Checks how typed text becomes an InlineAction, or is left alone when it is neither a command nor
 * a calculation. Sample texts go through parse, and each result is compared with an action built
 * directly by the factory functions, so the check rests on equality of actions. Two further tests
 * pin the order of the command names and the way the original's outer whitespace is put around a
 * result.
 */
#include "TazelKit/Engine/LocalTools/InlineAction.h"

#include "LocalToolsTesting.h"

namespace tazel {
namespace {

InlineAction bulleted(const char* text) {
    return InlineAction::transform(TextTransform::bulleted, QString::fromUtf8(text));
}

InlineAction translate(const char* language, const char* text) {
    return InlineAction::rewrite(RewriteInstruction::translate(QString::fromUtf8(language)),
                                 QString::fromUtf8(text));
}

// An action is expected even for 1 / 0, so a calculation that cannot give a result is still a
// calculation to parse.
InlineAction calculate(const char* expression) {
    return InlineAction::calculate(QString::fromUtf8(expression));
}

// Outer whitespace is dropped and inner whitespace kept. Names are case-sensitive and must end
// with the word, hence no action for @UPPER or @uppercase, while a command without text gives an
// action with empty text. For @translate a colon ends the language, so "Spanish Good: morning"
// asks for the language "Spanish Good"; without a colon the first word is the language. A number
// alone, such as 42 or (7), is no calculation, but -5 is.
TEST(InlineActionParse, ReadsCommandsCalculationsAndNothingElse) {
    const struct {
        QString text;
        std::optional<InlineAction> action;
    } cases[] = {
        {QStringLiteral("@upper  hello world "),
         InlineAction::transform(TextTransform::uppercase, QStringLiteral("hello world"))},
        {QStringLiteral("@upper"), InlineAction::transform(TextTransform::uppercase, QString())},
        {QStringLiteral("\n  @lower\tMiXeD  Case \n"),
         InlineAction::transform(TextTransform::lowercase, QStringLiteral("MiXeD  Case"))},
        {QStringLiteral("@UPPER hello"), std::nullopt},
        {QStringLiteral("@uppercase hello"), std::nullopt},
        {QStringLiteral("say @upper hello"), std::nullopt},
        {QStringLiteral("@improve this is fine"),
         InlineAction::rewrite(RewriteInstruction::clearer(), QStringLiteral("this is fine"))},
        {QStringLiteral("@clearer this is fine"),
         InlineAction::rewrite(RewriteInstruction::clearer(), QStringLiteral("this is fine"))},
        {QStringLiteral("@shorter"), InlineAction::rewrite(RewriteInstruction::shorter(), QString())},
        {QStringLiteral("@prompt write a poem"),
         InlineAction::rewrite(RewriteInstruction::enhancePrompt(), QStringLiteral("write a poem"))},
        {QStringLiteral("@list\nmilk"), bulleted("milk")},
        {QStringLiteral("@list milk, eggs and bread"), bulleted("milk, eggs and bread")},
        {QStringLiteral("@numbered a\nb"),
         InlineAction::transform(TextTransform::numbered, QStringLiteral("a\nb"))},
        {QStringLiteral("@title the end"),
         InlineAction::transform(TextTransform::titleCase, QStringLiteral("the end"))},
        {QStringLiteral("@sentence HI"),
         InlineAction::transform(TextTransform::sentenceCase, QStringLiteral("HI"))},
        {QStringLiteral("@date next friday"), InlineAction::date(QStringLiteral("next friday"))},
        {QStringLiteral("@date"), InlineAction::date(QString())},
        {QStringLiteral("@translate Spanish: Good morning"), translate("Spanish", "Good morning")},
        {QStringLiteral("@translate Spanish Good morning"), translate("Spanish", "Good morning")},
        {QStringLiteral("@translate Spanish Good: morning"), translate("Spanish Good", "morning")},
        {QStringLiteral("@translate Spanish\nsee you"), translate("Spanish", "see you")},
        {QStringLiteral("@translate Brazilian Portuguese: ol\u00E1"),
         translate("Brazilian Portuguese", "ol\u00E1")},
        {QStringLiteral("@translate Spanish"), translate("Spanish", "")},
        {QStringLiteral("@translate"), translate("", "")},
        {QStringLiteral("@translate :hola"), translate("", "hola")},
        // The ask command anywhere wins over a command at the start.
        {QStringLiteral("@translate French: @ask how are you"),
         InlineAction::ask(QStringLiteral("how are you"))},
        {QStringLiteral("what is the capital of Peru @ask"),
         InlineAction::ask(QStringLiteral("what is the capital of Peru"))},
        {QStringLiteral("@ask"), InlineAction::ask(QString())},
        {QStringLiteral("ping@ask now"), std::nullopt},
        // Calculations.
        {QStringLiteral("12 * 3"), calculate("12 * 3")},
        {QStringLiteral(" -5 \n"), calculate("-5")},
        {QStringLiteral("7 \u00F7 2"), calculate("7 \u00F7 2")},
        {QStringLiteral("5 \u2212 2"), calculate("5 \u2212 2")},
        {QStringLiteral("1 / 0"), calculate("1 / 0")},
        {QStringLiteral("((2)"), std::nullopt},
        {QStringLiteral("42"), std::nullopt},
        {QStringLiteral("(7)"), std::nullopt},
        {QStringLiteral("4.5."), std::nullopt},
        {QStringLiteral("15% of 80"), calculate("15% of 80")},
        {QStringLiteral("  5 km to miles\n"), calculate("5 km to miles")},
        {QStringLiteral("3pm pst to cet"), calculate("3pm pst to cet")},
        {QStringLiteral("3 apples to pears"), std::nullopt},
        {QStringLiteral("2 + x"), std::nullopt},
        {QStringLiteral("\uFF11 + \uFF12"), std::nullopt}, // full-width digits
        {QString(), std::nullopt},
        {QStringLiteral(" \n\t"), std::nullopt},
        {QStringLiteral("Please fix this sentence."), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<InlineAction> action = InlineAction::parse(c.text);
        // Stops the test when one side has an action and the other none, so that both optionals
        // can be dereferenced below.
        ASSERT_EQ(action.has_value(), c.action.has_value()) << c.text.toStdString();
        if (action) {
            // Goes on to the next row after a mismatch. The rewrite instruction is not printed, so
            // a wrong language alone shows a kind and text that look right.
            EXPECT_TRUE(*action == *c.action)
                << c.text.toStdString() << " gave kind " << static_cast<int>(action->kind()) << " text "
                << action->text().toStdString();
        }
    }
}

TEST(InlineActionParse, CommandTableIsLongestFirst) {
    const QStringList& names = InlineAction::commandNames();
    // A new command changes this count. The assertion also ends the test before front and back are
    // called on an empty list.
    ASSERT_EQ(names.size(), 13);
    EXPECT_EQ(names.front(), QStringLiteral("@translate"));
    EXPECT_EQ(names.back(), QStringLiteral("@ask"));
    for (qsizetype i = 1; i < names.size(); ++i) {
        // Names of equal length may stand in either order, as @upper and @lower could; a longer
        // name after a shorter one fails.
        EXPECT_GE(names[i - 1].size(), names[i].size()) << names[i].toStdString();
    }
}

// The first argument is the result and the second the original, of which just the outer whitespace
// survives: the two blanks and the newline around 2+2 end up around the 4.
TEST(InlineActionParse, PreservingWhitespacePutsTheOuterRunsBack) {
    EXPECT_EQ(InlineAction::preservingWhitespace(QStringLiteral("4"), QStringLiteral("  2+2\n")),
              QStringLiteral("  4\n"));
    EXPECT_EQ(InlineAction::preservingWhitespace(QStringLiteral("4"), QStringLiteral("\n  2+2  ")),
              QStringLiteral("\n  4  "));
    // Line breaks inside the result stay as they are, and the original's carriage return and
    // newline come back as a pair.
    EXPECT_EQ(
        InlineAction::preservingWhitespace(QStringLiteral("- a\n- b"), QStringLiteral("\t@list a, b\r\n")),
        QStringLiteral("\t- a\n- b\r\n"));
    EXPECT_EQ(InlineAction::preservingWhitespace(QStringLiteral("4"), QStringLiteral("2+2")),
              QStringLiteral("4"));
    // Whitespace goes beyond ASCII here: the no-break space in front and the em space behind count
    // as outer runs.
    EXPECT_EQ(InlineAction::preservingWhitespace(QStringLiteral("x"), QStringLiteral("\u00A0y\u2003")),
              QStringLiteral("\u00A0x\u2003"));
}

} // namespace
} // namespace tazel
