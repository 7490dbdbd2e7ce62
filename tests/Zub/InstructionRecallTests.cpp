/*
 * Tests how recent instructions are kept between runs. remember() trims an instruction, ignores it
 * if blank or too long, moves it to the front and saves a JSON record of the list and the last
 * instruction per context. Loading filters or discards a bad record in memory and leaves the
 * stored bytes alone until the next save. The fixture reads and writes those bytes directly, so
 * the tests can check the saved form and plant broken records.
 */
#include "TazelKit/Zub/InstructionRecall.h"

#include "tests/Common/QtPrinters.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tazel {
namespace {

class InstructionRecallTest : public ::testing::Test {
protected:
    // Missing data and JSON that isn't an object both come back as an empty object, so a test sees
    // absent members and not an error.
    QJsonObject stored() {
        return QJsonDocument::fromJson(defaults->dataForKey(InstructionRecall::key).value_or(QByteArray()))
            .object();
    }
    void store(const QByteArray& json) { defaults->set(InstructionRecall::key, PlistValue(json)); }

    test::TemporaryDefaults defaults;
};

TEST_F(InstructionRecallTest, StoresTrimmedInstructionsNewestFirst) {
    InstructionRecall recall(defaults.defaults());
    recall.remember(QStringLiteral("  make it formal\n"), ContextKind::other);
    recall.remember(QStringLiteral("shorter"), ContextKind::workChat);
    EXPECT_EQ(recall.recent(), (QStringList{QStringLiteral("shorter"), QStringLiteral("make it formal")}));
    EXPECT_EQ(stored(), QJsonDocument::fromJson(R"({"recent":["shorter","make it formal"],
        "last":{"other":"make it formal","work_chat":"shorter"}})")
                            .object());
    // Comparing against reopened defaults shows that the list was really saved and doesn't live on
    // in the first object alone.
    defaults.reopen();
    EXPECT_EQ(InstructionRecall(defaults.defaults()).recent(), recall.recent());
}

TEST_F(InstructionRecallTest, ARepeatMovesToTheFrontButCaseMatters) {
    InstructionRecall recall(defaults.defaults());
    // Before the last call the list reads Shorter, shorter, translate. The repeat takes
    // "translate" from the back to the front, and the two spellings of "shorter" remain separate
    // entries.
    for (const char* instruction : {"translate", "shorter", "Shorter", "translate"}) {
        recall.remember(QString::fromLatin1(instruction), ContextKind::other);
    }
    EXPECT_EQ(recall.recent(), (QStringList{"translate", "Shorter", "shorter"}));
}

TEST_F(InstructionRecallTest, KeepsTwentyEntries) {
    InstructionRecall recall(defaults.defaults());
    // The twenty-first entry pushes out the oldest, so "instruction 1" is gone and 2 is last.
    for (int i = 1; i <= 21; ++i) {
        recall.remember(QStringLiteral("instruction %1").arg(i), ContextKind::other);
    }
    ASSERT_EQ(recall.recent().size(), 20);
    EXPECT_EQ(recall.recent().front(), QStringLiteral("instruction 21"));
    EXPECT_EQ(recall.recent().back(), QStringLiteral("instruction 2"));
}

TEST_F(InstructionRecallTest, IgnoresBlankAndOverLongInstructions) {
    InstructionRecall recall(defaults.defaults());
    recall.remember(QStringLiteral(" \n\t"), ContextKind::other);
    recall.remember(QString(2001, QLatin1Char('a')), ContextKind::other);
    EXPECT_TRUE(recall.recent().isEmpty());
    EXPECT_FALSE(defaults->contains(InstructionRecall::key)) << "nothing was saved";
    // The limit of 2000 applies after trimming: this input has 2003 characters but is stored with
    // 2000, whereas 2001 letters were refused above.
    recall.remember(QStringLiteral("  ") + QString(2000, QLatin1Char('b')) + QStringLiteral("\n"),
                    ContextKind::other);
    EXPECT_EQ(recall.recent(), QStringList{QString(2000, QLatin1Char('b'))});
    EXPECT_EQ(recall.record().last.at(QStringLiteral("other")), QString(2000, QLatin1Char('b')));
}

TEST_F(InstructionRecallTest, AnUnreadableRecordLoadsEmptyAndIsOverwrittenByTheNextSave) {
    // The rows lack a member, give one the wrong type, hold one bad element or aren't a usable
    // object. A single bad element discards the whole record, not just itself.
    for (const char* json :
         {R"({"recent":["a"]})", R"({"last":{}})", R"({"recent":"a","last":{}})",
          R"({"recent":[1],"last":{}})", R"({"recent":[],"last":{"other":2}})", "[", "null"}) {
        SCOPED_TRACE(json);
        store(json);
        InstructionRecall recall(defaults.defaults());
        EXPECT_TRUE(recall.recent().isEmpty());
        EXPECT_EQ(defaults->dataForKey(InstructionRecall::key), QByteArray(json)) << "untouched until a save";
        recall.remember(QStringLiteral("fix"), ContextKind::other);
        // One entry means that the new record replaced the old one and nothing was merged from it.
        EXPECT_EQ(stored().value("recent").toArray().size(), 1);
    }
}

TEST_F(InstructionRecallTest, LoadingCleansTheRecordWithoutSaving) {
    QStringList many;
    for (int i = 0; i < 25; ++i) {
        many << QStringLiteral("entry %1").arg(i);
    }
    InstructionRecall::Record record;
    // The first two entries are dropped on loading, the blank one and the one over the limit. The
    // third keeps its outer blanks, because loading filters entries but doesn't trim them.
    record.recent =
        QStringList{QStringLiteral("  "), QString(2001, QLatin1Char('x')), QStringLiteral(" kept as is ")} +
        many;
    // Only the first pair survives: "chat" names no known context and the instruction for "other"
    // is blank.
    record.last = {{QStringLiteral("formal_email"), QStringLiteral("polite")},
                   {QStringLiteral("chat"), QStringLiteral("unknown context")},
                   {QStringLiteral("other"), QStringLiteral(" ")}};
    store(record.encode());
    InstructionRecall recall(defaults.defaults());
    ASSERT_EQ(recall.recent().size(), 20);
    EXPECT_EQ(recall.recent().front(), QStringLiteral(" kept as is "));
    // The kept entry takes one of the twenty places, leaving nineteen for "entry 0" to "entry 18".
    EXPECT_EQ(recall.recent().back(), QStringLiteral("entry 18"));
    EXPECT_EQ(recall.record().last, (std::map<QString, QString>{{"formal_email", "polite"}}));
    EXPECT_EQ(defaults->dataForKey(InstructionRecall::key), record.encode());

    recall.remember(QStringLiteral("new"), ContextKind::other);
    // Saving writes the cleaned record, so "chat" disappears from storage, while "other" is back
    // with the instruction just remembered.
    EXPECT_EQ(stored().value("last").toObject().keys(), (QStringList{"formal_email", "other"}));
}

} // namespace
} // namespace tazel
