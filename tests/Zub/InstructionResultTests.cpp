/*
 * Tests InstructionResult::decode, which turns a JSON reply into an edit or an answer. A reply
 * holds a version, a route and a result, and the route limits which kind of result is allowed.
 * Edit text is kept to the character, while an answer has its white space collapsed and is cut to
 * 25 words. JSON that breaks a rule throws InstructionResponseError, and a body that isn't JSON
 * throws ZubDecodingError. Small builders make valid replies, which most failing rows then spoil
 * in one place.
 */
#include "TazelKit/Zub/InstructionResult.h"

#include "TazelKit/Zub/InstructionResponseError.h"
#include "TazelKit/Zub/ZubDecodingError.h"
#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>

namespace tazel {

// Stands outside the unnamed namespace because argument-dependent lookup searches the namespace of
// InstructionResult, which is tazel.
void PrintTo(const InstructionResult& result, std::ostream* out) {
    *out << (result.kind() == InstructionResult::Kind::edit ? "edit(" : "answer(") << '"'
         << result.text().toStdString() << '"';
    // An action that is present but empty still prints, so a failure message tells it apart from
    // no action.
    if (result.action()) {
        *out << ", action \"" << result.action()->toStdString() << '"';
    }
    *out << ')';
}

namespace {

// The version is a QJsonValue and not an int so that a row can send the text "1" and check that it
// is refused.
QByteArray reply(const QString& route, const QJsonObject& result, const QJsonValue& version = 1) {
    return QJsonDocument(QJsonObject{{"version", version}, {"route", route}, {"result", result}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject editResult(const QString& text) {
    return {{"kind", "edit"}, {"text", text}};
}

QJsonObject answerResult(const QString& answer) {
    return {{"kind", "answer"}, {"answer", answer}};
}

// Works on its own copy, so the object passed in stays as it was. An existing key would be
// overwritten, not duplicated.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value) {
    object.insert(key, value);
    return object;
}

TEST(InstructionResultDecode, AnEditKeepsItsTextExactly) {
    // Leading blanks and the trailing line break belong to the edit, since it replaces text in a
    // field; an answer would lose them.
    EXPECT_EQ(InstructionResult::decode(reply("tone", editResult("  Dear team,\n  "))),
              InstructionResult::edit("  Dear team,\n  "));
    // 16000 characters is the longest edit accepted; the EditTooLong row below goes one over.
    EXPECT_EQ(InstructionResult::decode(reply("fix_only", editResult(QString(16000, 'x')))).text().size(),
              16000);
}

TEST(InstructionResultDecode, AnAnswerKeepsTwentyFiveWordsAndItsAction) {
    QStringList words;
    for (int i = 1; i <= 30; ++i) {
        words << QStringLiteral("w%1").arg(i);
    }
    // The separators mix blanks, tabs and line breaks, and a paragraph separator ends the text, so
    // splitting at single blanks would miscount the words. Of the 30 words, w1 to w25 remain,
    // joined by one blank.
    const QString spaced = words.join(QStringLiteral(" \t\n  ")) + QStringLiteral("\u2029");
    const InstructionResult long_ = InstructionResult::decode(reply("question", answerResult(spaced)));
    EXPECT_EQ(long_, InstructionResult::answer(words.mid(0, 25).join(' ')));

    EXPECT_EQ(
        InstructionResult::decode(reply("custom", with(answerResult("  It is\tfine. "), "action", "Copy"))),
        InstructionResult::answer("It is fine.", QStringLiteral("Copy")));
    // A null action counts as no action, while the empty string in the next check is kept as an
    // action that is present.
    EXPECT_EQ(
        InstructionResult::decode(reply("question", with(answerResult("Yes"), "action", QJsonValue::Null))),
        InstructionResult::answer("Yes"));
    EXPECT_EQ(InstructionResult::decode(reply("question", with(answerResult("Yes"), "action", ""))),
              InstructionResult::answer("Yes", QString()));
    EXPECT_EQ(
        InstructionResult::decode(reply("question", with(answerResult("Yes"), "action", QString(80, 'a'))))
            .action()
            ->size(),
        80);
}

// A reply body that is valid JSON but breaks at least one rule of the format.
struct InvalidCase {
    const char* name;
    QByteArray body;
};

void PrintTo(const InvalidCase& c, std::ostream* out) {
    *out << c.name;
}

class InstructionResultInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InstructionResultInvalid, BreaksARule) {
    EXPECT_THROW(InstructionResult::decode(GetParam().body), InstructionResponseError);
}

// The rows with 16001 and 81 characters sit one past lengths accepted above, so they fix the exact
// limits. An answer may carry an action beside its text but no other member, and an edit may not
// carry even that. "[1]" belongs here because it parses as JSON and fails on its shape.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstructionResultInvalid,
    ::testing::Values(
        InvalidCase{"EditForAQuestion", reply("question", editResult("text"))},
        InvalidCase{"BlankEdit", reply("tone", editResult(" \n\t"))},
        InvalidCase{"EditTooLong", reply("tone", editResult(QString(16001, 'x')))},
        InvalidCase{"EditWithAThirdMember", reply("tone", with(editResult("text"), "action", "Copy"))},
        InvalidCase{"AnswerForATone", reply("tone", answerResult("Yes"))},
        InvalidCase{"AnswerWithAnotherMember", reply("question", with(answerResult("Yes"), "text", "x"))},
        InvalidCase{"BlankAnswer", reply("question", answerResult("  "))},
        InvalidCase{"AnswerTooLong", reply("question", answerResult(QString(4001, 'x')))},
        InvalidCase{"ActionWithLineBreak",
                    reply("question", with(answerResult("Yes"), "action", "Copy\r\nit"))},
        InvalidCase{"ActionTooLong",
                    reply("question", with(answerResult("Yes"), "action", QString(81, 'a')))},
        InvalidCase{"ActionNotText", reply("question", with(answerResult("Yes"), "action", 3))},
        InvalidCase{"UnknownKind", reply("custom", QJsonObject{{"kind", "both"}, {"text", "x"}})},
        InvalidCase{"KindNotText", reply("custom", QJsonObject{{"kind", 1}, {"text", "x"}})},
        InvalidCase{"VersionTwo", reply("tone", editResult("text"), 2)},
        InvalidCase{"VersionAsText", reply("tone", editResult("text"), "1")},
        InvalidCase{"UnknownRoute", reply("joke", editResult("text"))},
        InvalidCase{"MissingRoute", R"({"version":1,"result":{"kind":"edit","text":"x"}})"},
        InvalidCase{"FourthMember",
                    R"({"version":1,"route":"tone","result":{"kind":"edit","text":"x"},"extra":1})"},
        InvalidCase{"ResultNotObject", R"({"version":1,"route":"tone","result":"x"})"},
        InvalidCase{"NotAnObject", "[1]"}),
    [](const ::testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

TEST(InstructionResultDecode, ABodyThatIsNoJsonIsADecodingError) {
    EXPECT_THROW(InstructionResult::decode("not json"), ZubDecodingError);
    // An empty body counts as unparsable and not as a reply with missing members, so callers get
    // the same error type as for plain text.
    EXPECT_THROW(InstructionResult::decode(""), ZubDecodingError);
}

} // namespace
} // namespace tazel
