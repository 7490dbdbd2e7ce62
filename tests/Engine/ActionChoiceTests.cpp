/*
 * Pins down how an action is stored, named and turned into work on the user's text. The first
 * tests take actions to JSON and back, then feed the decoder malformed or unusual input. The later
 * ones check which inline action a choice yields for a given text, including the choices that
 * yield none. Most tests walk a table of rows and name the failing row in the message.
 */
#include "TazelKit/Engine/Fix/ActionChoice.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace tazel {
namespace {

// One action with its expected JSON, title and menu identifier. The three need not agree: shorter
// is stored as "shorter" but shown as "Concise" with the identifier "concise", and enhancePrompt
// has the identifier "prompt".
struct ChoiceRow {
    ActionChoice choice;
    const char* json;
    const char* title;
    const char* menuID;
};

// The table is written by hand, so a new action is covered once it gets a row here.
const std::vector<ChoiceRow>& everyChoice() {
    static const std::vector<ChoiceRow> rows = {
        {ActionChoice::message(), R"({"message":{}})", "Message", "message"},
        {ActionChoice::code(), R"({"code":{}})", "Code", "code"},
        {ActionChoice::fix(), R"({"fix":{}})", "Fix", "fix"},
        {ActionChoice::shorter(), R"({"shorter":{}})", "Concise", "concise"},
        {ActionChoice::clearer(), R"({"clearer":{}})", "Improve", "improve"},
        {ActionChoice::enhancePrompt(), R"({"enhancePrompt":{}})", "Enhance Prompt", "prompt"},
        {ActionChoice::translate(u"German"_qs), R"({"translate":{"_0":"German"}})", "Translate to German",
         "lang:German"},
        {ActionChoice::ask(), R"({"ask":{}})", "Ask", "ask"},
        {ActionChoice::list(), R"({"list":{}})", "List", "list"},
        {ActionChoice::undo(), R"({"undo":{}})", "Undo", "undo"},
    };
    return rows;
}

TEST(ActionChoice, JsonFormTitleAndMenuIdentifierOfEveryCase) {
    for (const ChoiceRow& row : everyChoice()) {
        SCOPED_TRACE(row.json);
        // The bytes are compared exactly, so the encoder has to write compact JSON without spaces.
        EXPECT_EQ(row.choice.toJson(), QByteArray(row.json));
        EXPECT_EQ(ActionChoice::fromJson(row.json), row.choice);
        EXPECT_EQ(row.choice.title(), QString::fromUtf8(row.title));
        EXPECT_EQ(row.choice.menuID(), QString::fromUtf8(row.menuID));
    }
}

TEST(ActionChoice, TranslateLanguageRoundTripsThroughJson) {
    // The quotes need escaping in JSON, and the accented and Japanese letters have to survive the
    // trip through UTF-8.
    const ActionChoice choice = ActionChoice::translate(u"Portugu\u00eas \"BR\" \u65e5\u672c"_qs);
    EXPECT_EQ(ActionChoice::fromJson(choice.toJson()), choice);
    // Languages are compared with regard to case.
    EXPECT_NE(ActionChoice::translate(u"German"_qs), ActionChoice::translate(u"german"_qs));
    EXPECT_EQ(ActionChoice::translate(u"German"_qs), ActionChoice::translate(u"German"_qs));
    // The kind of action counts as well as its text: a translation with an empty language is still
    // not a message.
    EXPECT_NE(ActionChoice::translate(QString()), ActionChoice::message());
}

// Exactly one known case name must be present, and its value must be an object. Unknown members
// beside or inside it are ignored, so {"message":{},"other":1} decodes, while "message" together
// with "code" does not. Names are matched with regard to case, and translate also needs a string
// under "_0".
TEST(ActionChoice, DecodingTakesExactlyOneCaseMember) {
    struct Row {
        const char* json;
        std::optional<ActionChoice> expected;
    };
    const Row rows[] = {
        {R"({"message":{},"other":1})", ActionChoice::message()},
        {R"({"message":{"x":1,"_0":"German"}})", ActionChoice::message()},
        {R"({"translate":{"_0":"French","x":true}})", ActionChoice::translate(u"French"_qs)},
        {R"({"message":{},"code":{}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"Message":{}})", std::nullopt},
        {R"({"message":true})", std::nullopt},
        {R"({"message":[]})", std::nullopt},
        {R"({"translate":{}})", std::nullopt},
        {R"({"translate":{"_0":7}})", std::nullopt},
        {R"({"translate":"German"})", std::nullopt},
        {R"(["message"])", std::nullopt},
        {R"("message")", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        // Bad input gives an empty optional here, where fromJson() throws.
        EXPECT_EQ(ActionChoice::decodedOrNone(row.json), row.expected) << row.json;
    }
}

TEST(ActionChoice, WrongNumberOfCaseMembersHasItsOwnMessage) {
    // The second input has one member but no known case, so it counts as zero and gets the same
    // message as the input with two.
    for (const char* json : {R"({"message":{},"code":{}})", R"({"unknown":{}})"}) {
        try {
            ActionChoice::fromJson(json);
            ADD_FAILURE() << json;
        } catch (const ActionChoice::DecodingError& error) {
            EXPECT_EQ(error.errorDescription(), u"Invalid number of keys found, expected one."_qs);
        }
    }
    // Here the number of cases is right and the language is missing, so the test asks for an Error
    // without checking its message.
    EXPECT_THROW(ActionChoice::fromJson(R"({"translate":{}})"), Error);
}

TEST(ActionChoice, InlineActionWorksOnTheTrimmedText) {
    const QString text = u"  \tmake this short\n"_qs;
    const QString trimmed = u"make this short"_qs;
    struct Row {
        ActionChoice choice;
        std::optional<InlineAction> expected;
    };
    // Code maps to the technical rewrite, and list becomes a local bulleted transform instead of a
    // rewrite. Fix and undo have no inline action, whatever the text.
    const Row rows[] = {
        {ActionChoice::message(), InlineAction::rewrite(RewriteInstruction::message(), trimmed)},
        {ActionChoice::code(), InlineAction::rewrite(RewriteInstruction::technical(), trimmed)},
        {ActionChoice::shorter(), InlineAction::rewrite(RewriteInstruction::shorter(), trimmed)},
        {ActionChoice::clearer(), InlineAction::rewrite(RewriteInstruction::clearer(), trimmed)},
        {ActionChoice::enhancePrompt(), InlineAction::rewrite(RewriteInstruction::enhancePrompt(), trimmed)},
        {ActionChoice::translate(u"Spanish"_qs),
         InlineAction::rewrite(RewriteInstruction::translate(u"Spanish"_qs), trimmed)},
        {ActionChoice::ask(), InlineAction::ask(trimmed)},
        {ActionChoice::list(), InlineAction::transform(TextTransform::bulleted, trimmed)},
        {ActionChoice::fix(), std::nullopt},
        {ActionChoice::undo(), std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.choice.inlineAction(text), row.expected) << row.choice.menuID().toStdString();
    }
    EXPECT_EQ(ActionChoice::fix().inlineAction(QString()), std::nullopt);
    // Text made of whitespace trims to nothing but still yields a rewrite with an empty string,
    // not an empty optional.
    EXPECT_EQ(ActionChoice::message().inlineAction(u" \n "_qs),
              InlineAction::rewrite(RewriteInstruction::message(), QString()));
}

TEST(ActionChoice, AskTakesTheQuestionOfAnAskCommand) {
    // The greeting before the command is dropped, and the space and newline after the question are
    // trimmed away.
    EXPECT_EQ(ActionChoice::ask().inlineAction(u"Dear Ana,\n@ask which day suits you \n"_qs),
              InlineAction::ask(u"which day suits you"_qs));
    // A command with an empty question still wins over the surrounding text.
    EXPECT_EQ(ActionChoice::ask().inlineAction(u"Some notes\n@ask"_qs), InlineAction::ask(QString()));
}

} // namespace
} // namespace tazel
