/*
 * Checks where an @ask command and its question lie in a text, how an answer is put in and found
 * again, and how actions, transforms and errors describe themselves and compare. askCommand gives
 * a question and a range; replacing writes an answer over that range, and replacement goes the
 * other way, reading the answer out of the changed text. Both directions depend on the same
 * offsets, so these must count exactly what QString counts.
 */
#include "TazelKit/Engine/LocalTools/InlineAction.h"
#include "TazelKit/Engine/LocalTools/InlineActionError.h"

#include <gtest/gtest.h>

#include <QSet>

#include <unordered_set>

namespace tazel {
namespace {

struct AskCase {
    // Printed when a case fails; the test's own name is built from the index, because GoogleTest
    // does not allow spaces or punctuation there.
    const char* name;
    QString text;
    // Holds the question, then the range as start and length; no value means that no command may
    // be found.
    std::optional<InlineAction::AskCommand> expected;
};

class AskCommandSearch : public ::testing::TestWithParam<AskCase> {};

TEST_P(AskCommandSearch, FindsQuestionAndRange) {
    const AskCase& c = GetParam();
    EXPECT_EQ(InlineAction::askCommand(c.text), c.expected) << c.name;
}

using Cmd = InlineAction::AskCommand;
// What follows the command is the question; when nothing does, the text before it on the same line
// is. The range covers command and question without the blanks around them. In the second case
// "Dear Ana," and its line break fill units 0 to 9, so the range starts at 10 and takes 4 + 1 + 19
// = 24 units. A command alone on its line gets an empty question and a range of its own four
// characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, AskCommandSearch,
    ::testing::Values(
        AskCase{"question before the command covers the line", u"what is the capital of Peru @ask"_qs,
                Cmd{u"what is the capital of Peru"_qs, {0, 32}}},
        AskCase{"question after the command; earlier line left out",
                u"Dear Ana,\n@ask which day suits you"_qs, Cmd{u"which day suits you"_qs, {10, 24}}},
        AskCase{"trailing blanks are outside the range", u"@ask  why?  \n "_qs, Cmd{u"why?"_qs, {0, 10}}},
        AskCase{"command alone on its line after text", u"Hello there\n@ask"_qs, Cmd{QString(), {12, 4}}},
        AskCase{"command alone with blanks before it on its line", u"Hi\r\n   @ask  "_qs,
                Cmd{QString(), {7, 4}}},
        AskCase{"question before, on the command's line only", u"first line\u2028  second? @ask"_qs,
                Cmd{u"second?"_qs, {13, 12}}},
        AskCase{"preceded by a letter", u"ping@ask now"_qs, std::nullopt},
        AskCase{"followed by a letter", u"@asking now"_qs, std::nullopt},
        AskCase{"case-sensitive", u"@Ask now"_qs, std::nullopt},
        AskCase{"wins over a command at the start", u"@translate French: @ask how are you"_qs,
                Cmd{u"how are you"_qs, {19, 16}}},
        AskCase{"first of two commands", u"a @ask b @ask c"_qs, Cmd{u"b @ask c"_qs, {2, 13}}},
        // Offsets count UTF-16 units: the emoji before the command takes two.
        AskCase{"ranges in UTF-16 units", u"\U0001F600 caf\u00e9? @ask"_qs,
                Cmd{u"\U0001F600 caf\u00e9?"_qs, {0, 13}}},
        AskCase{"no command at all", u"just text"_qs, std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(AskCommand, ReplacingPutsTheAnswerInTheCommandsPlace) {
    const QString text = u"Dear Ana,\n@ask which day suits you"_qs;
    const auto command = InlineAction::askCommand(text);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->replacing(text, u"Tuesday"_qs), u"Dear Ana,\nTuesday"_qs);

    // The emoji takes two units, so the command starts at 5. Its question runs to the end of the
    // text, across the blank line, and the answer therefore replaces "thanks" as well.
    const QString inside = u"\U0001F600 x @ask why\n\nthanks"_qs;
    const auto second = InlineAction::askCommand(inside);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->question, u"why\n\nthanks"_qs);
    EXPECT_EQ(second->replacing(inside, u"because"_qs), u"\U0001F600 x because"_qs);
}

// The text before and after the range must match the original exactly, and what lies between is
// the answer. With the range {6, 16} the prefix is "Hello " and the suffix is empty, so "Hello 4"
// gives "4".
TEST(AskCommand, ReplacementFindsTheAnswerOnlyWhenTheRestIsUnchanged) {
    const Cmd command{u"what is 2+2"_qs, {6, 16}};
    const QString original = u"Hello @ask what is 2+2"_qs;
    EXPECT_EQ(command.replacement(u"Hello 4"_qs, original), u"4"_qs);
    EXPECT_EQ(command.replacement(u"Hi 4"_qs, original), std::nullopt);
    EXPECT_EQ(command.replacement(u"Hello "_qs, original), QString());
    EXPECT_EQ(command.replacement(u"Hallo 4"_qs, original), std::nullopt);

    // Text after the command must stay as it was.
    const Cmd middle{u"q"_qs, {2, 6}};
    // The prefix has 2 units and the suffix 4, line break included. "a bye" has 5 units, fewer
    // than the 6 that both need, so they would overlap.
    const QString withSuffix = u"a @ask q\nbye"_qs;
    EXPECT_EQ(middle.replacement(u"a answer\nbye"_qs, withSuffix), u"answer"_qs);
    EXPECT_EQ(middle.replacement(u"a answer\nBye"_qs, withSuffix), std::nullopt);
    // Shorter than prefix and suffix together.
    EXPECT_EQ(middle.replacement(u"a bye"_qs, withSuffix), std::nullopt);
    // A range that does not lie inside the original gives none rather than reading past it.
    EXPECT_EQ((Cmd{QString(), {20, 4}}.replacement(u"anything"_qs, withSuffix)), std::nullopt);
}

TEST(InlineAction, HudTextsAndLocality) {
    struct Row {
        InlineAction action;
        QString working;
        QString completion;
        bool local;
    };
    // Questions and rewrites are not local, while calculations, dates and transforms are. The
    // wording for a rewrite depends on its instruction; calculations and dates share theirs.
    const Row rows[] = {
        {InlineAction::calculate(u"2+2"_qs), u"Calculating\u2026"_qs, u"Calculated"_qs, true},
        {InlineAction::date(u"tomorrow"_qs), u"Calculating\u2026"_qs, u"Calculated"_qs, true},
        {InlineAction::ask(u"why"_qs), u"Answering\u2026"_qs, u"Answered"_qs, false},
        {InlineAction::transform(TextTransform::titleCase, u"x"_qs), u"Formatting\u2026"_qs, u"Formatted"_qs,
         true},
        {InlineAction::rewrite(RewriteInstruction::message(), u"x"_qs), u"Writing message\u2026"_qs,
         u"Message ready"_qs, false},
        {InlineAction::rewrite(RewriteInstruction::technical(), u"x"_qs), u"Polishing prose\u2026"_qs,
         u"Prose polished"_qs, false},
        {InlineAction::rewrite(RewriteInstruction::shorter(), u"x"_qs), u"Shortening\u2026"_qs,
         u"Shortened"_qs, false},
        {InlineAction::rewrite(RewriteInstruction::clearer(), u"x"_qs), u"Improving\u2026"_qs, u"Improved"_qs,
         false},
        {InlineAction::rewrite(RewriteInstruction::enhancePrompt(), u"x"_qs), u"Enhancing\u2026"_qs,
         u"Enhanced"_qs, false},
        {InlineAction::rewrite(RewriteInstruction::translate(u"German"_qs), u"x"_qs), u"Translating\u2026"_qs,
         u"Translated"_qs, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.action.workingMessage(), row.working);
        EXPECT_EQ(row.action.completionMessage(), row.completion);
        EXPECT_EQ(row.action.isLocal(), row.local) << row.working.toStdString();
    }
}

TEST(InlineAction, EqualityAndHashingCoverEveryPayload) {
    // Several entries differ in one part alone: kind, instruction, language, transform or text.
    // German and german must stay apart, so the language is compared with its case.
    const std::vector<InlineAction> distinct = {
        InlineAction::calculate(u"x"_qs),
        InlineAction::date(u"x"_qs),
        InlineAction::ask(u"x"_qs),
        InlineAction::rewrite(RewriteInstruction::shorter(), u"x"_qs),
        InlineAction::rewrite(RewriteInstruction::clearer(), u"x"_qs),
        InlineAction::rewrite(RewriteInstruction::translate(u"German"_qs), u"x"_qs),
        InlineAction::rewrite(RewriteInstruction::translate(u"german"_qs), u"x"_qs),
        InlineAction::transform(TextTransform::bulleted, u"x"_qs),
        InlineAction::transform(TextTransform::numbered, u"x"_qs),
        InlineAction::transform(TextTransform::numbered, u"y"_qs),
    };
    // The standard set hashes through std::hash and the Qt set through qHash, so both are filled.
    // A set smaller than the list would mean that two different actions were taken as equal.
    std::unordered_set<InlineAction> set(distinct.begin(), distinct.end());
    QSet<InlineAction> qset(distinct.begin(), distinct.end());
    EXPECT_EQ(set.size(), distinct.size());
    EXPECT_EQ(static_cast<std::size_t>(qset.size()), distinct.size());
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        for (std::size_t j = 0; j < distinct.size(); ++j) {
            EXPECT_EQ(distinct[i] == distinct[j], i == j) << i << " vs " << j;
        }
    }
    // Equal actions built separately must hash alike, or a set would not find them. Index 5 is the
    // German translation, so an entry added before it shifts this index.
    const InlineAction again = InlineAction::rewrite(RewriteInstruction::translate(u"German"_qs), u"x"_qs);
    EXPECT_EQ(again, distinct[5]);
    EXPECT_EQ(qHash(again), qHash(distinct[5]));
    EXPECT_TRUE(set.contains(again));
}

TEST(TextTransform, RawValuesRoundTripAndUnknownGivesNone) {
    for (const TextTransform transform : TextTransform::allCases()) {
        EXPECT_EQ(TextTransform::fromRawValue(transform.rawValue()), transform);
    }
    EXPECT_EQ(TextTransform(TextTransform::titleCase).rawValue(), u"titleCase"_qs);
    EXPECT_EQ(TextTransform::fromRawValue(u"TitleCase"_qs), std::nullopt);
    EXPECT_EQ(TextTransform::fromRawValue(QString()), std::nullopt);
}

TEST(InlineActionError, MessagesThatChangeNothingSaySo) {
    using E = InlineActionError;
    for (const E::Kind kind :
         {E::invalidExpression, E::emptyQuestion, E::emptyRewrite, E::emptyTransform, E::invalidTranslation,
          E::incompatibleUnits, E::invalidTime, E::invalidDate, E::unknownTimeZone}) {
        const QString message = E(kind).errorDescription();
        // Four kinds must end with the sentence and the other five must not; comparing two
        // booleans checks both directions.
        const bool leftUnchanged = kind == E::invalidExpression || kind == E::incompatibleUnits ||
                                   kind == E::invalidTime || kind == E::unknownTimeZone;
        EXPECT_EQ(message.endsWith(u" Text left unchanged."_qs), leftUnchanged) << message.toStdString();
        // Plain ASCII throughout (the apostrophes too).
        EXPECT_EQ(message.toLatin1(), message.toUtf8()) << message.toStdString();
    }
    EXPECT_EQ(E(E::invalidTranslation).errorDescription(),
              u"Use @translate Spanish: followed by the text to translate."_qs);
    const E thrown(E::emptyQuestion);
    // Compares characters, since what() returns a C string and EXPECT_EQ would compare addresses.
    EXPECT_STREQ(thrown.what(), "Write a question after @ask, then press the hotkey.");
}

} // namespace
} // namespace tazel
