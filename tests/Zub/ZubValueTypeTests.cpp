/*
 * Checks the Zub value types through their string and JSON forms. The enumerations go through one
 * shared template that turns raw values into cases and back, while the answer tests parse short
 * JSON literals with a common helper. Parsing and reading are tested apart: a wrongly typed member
 * makes the whole parse fail, whereas an out-of-range number parses and only yields no probability
 * when read.
 */
#include "TazelKit/Zub/AutomaticDecision.h"
#include "TazelKit/Zub/ContextKind.h"
#include "TazelKit/Zub/EditLevel.h"
#include "TazelKit/Zub/InstructionKind.h"
#include "TazelKit/Zub/ZubAnswer.h"

#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <algorithm>

namespace tazel {
namespace {

template <typename Enum>
void expectRawValuesRoundTrip() {
    for (const auto value : Enum::allCases()) {
        // The upper-case check below needs a lower-case letter in each raw value, or toUpper would
        // return the same string and match.
        EXPECT_EQ(Enum::fromRawValue(value.rawValue()), value) << value.rawValue().toStdString();
        EXPECT_FALSE(Enum::fromRawValue(value.rawValue().toUpper())) << value.rawValue().toStdString();
    }
    EXPECT_FALSE(Enum::fromRawValue(QString()));
}

TEST(ZubEnumerations, RawValuesRoundTripExactly) {
    expectRawValuesRoundTrip<EditLevel>();
    expectRawValuesRoundTrip<ContextKind>();
    expectRawValuesRoundTrip<InstructionKind>();
    expectRawValuesRoundTrip<AutomaticDecision::Reason>();
    // The round trip would pass with any consistent spelling, so these literals pin the exact
    // strings.
    EXPECT_EQ(ContextKind(ContextKind::codeOrCommit).rawValue(), QStringLiteral("code_or_commit"));
    EXPECT_EQ(InstructionKind(InstructionKind::fixOnly).rawValue(), QStringLiteral("fix_only"));
}

TEST(EditLevel, OrdersAndReducesByRank) {
    EXPECT_LT(EditLevel(EditLevel::skip), EditLevel(EditLevel::typo));
    EXPECT_LT(EditLevel(EditLevel::polish), EditLevel(EditLevel::rewrite));
    EXPECT_EQ(std::min(EditLevel(EditLevel::rewrite), EditLevel(EditLevel::typo)), EditLevel::typo);
    // Each reduction drops one rank, rewrite to polish to typo to skip, and skip stays where it
    // is.
    EXPECT_EQ(EditLevel(EditLevel::rewrite).reduced(), EditLevel::polish);
    EXPECT_EQ(EditLevel(EditLevel::polish).reduced(), EditLevel::typo);
    EXPECT_EQ(EditLevel(EditLevel::typo).reduced(), EditLevel::skip);
    EXPECT_EQ(EditLevel(EditLevel::skip).reduced(), EditLevel::skip);
}

// Malformed text gives an empty object here, so a typo in a literal looks like a missing type.
std::optional<ZubAnswer> answerFrom(const char* json) {
    return ZubAnswer::fromJson(QJsonDocument::fromJson(json).object());
}

TEST(ZubAnswerJson, ReadsEachShapeAndLeavesAbsentMembersOut) {
    const std::optional<ZubAnswer> choice = answerFrom(
        R"({"type":"choice","choice":"typo","confidence":0.9,"probabilities":{"typo":0.9,"polish":0.1},"noul":null})");
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->choice, QStringLiteral("typo"));
    // An explicit JSON null counts as absent, and is not written back.
    EXPECT_FALSE(choice->noul);
    EXPECT_FALSE(choice->toJson().contains(QStringLiteral("noul")));
    EXPECT_EQ(ZubAnswer::fromJson(choice->toJson()), choice);

    const std::optional<ZubAnswer> yes = answerFrom(R"({"type":"noul","noul":0.7,"unknown":[1]})");
    ASSERT_TRUE(yes);
    EXPECT_EQ(yes->yesProbability(), 0.7);
    // QJsonObject returns its keys sorted, hence noul before type; the unrecognised member is
    // dropped.
    EXPECT_EQ(yes->toJson().keys(), (QStringList{QStringLiteral("noul"), QStringLiteral("type")}));
}

TEST(ZubAnswerJson, RefusesMissingTypeAndMistypedMembers) {
    for (const char* json :
         {R"({"noul":0.5})", R"({"type":1})", R"({"type":"noul","noul":"0.5"})",
          R"({"type":"choice","probabilities":{"a":"1"}})", R"({"type":"choice","choice":3})",
          R"({"type":"score","probabilities":[0.5]})"}) {
        EXPECT_FALSE(answerFrom(json)) << json;
    }
    EXPECT_FALSE(ZubAnswer::fromJson(QJsonValue(3)));
}

TEST(ZubAnswerReading, YesProbabilityOnlyFromANoulWithinBounds) {
    EXPECT_FALSE(answerFrom(R"({"type":"noul","noul":1.0000001})")->yesProbability());
    EXPECT_FALSE(answerFrom(R"({"type":"noul"})")->yesProbability());
    EXPECT_FALSE(answerFrom(R"({"type":"score","noul":0.5})")->yesProbability());
    // Zero is a valid bound, distinct from no value.
    EXPECT_EQ(answerFrom(R"({"type":"noul","noul":0})")->yesProbability(), 0.0);
}

} // namespace
} // namespace tazel
