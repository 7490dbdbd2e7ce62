/*
 * Decodes reply bodies for decisions and edits, and encodes them again to compare. An unknown
 * top-level member is passed over, optional ones may be null or absent, and a missing or mistyped
 * required member throws ZubDecodingError.
 */
#include "TazelKit/Zub/ZubReply.h"

#include "TazelKit/Zub/ZubDecodingError.h"
#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(ZubReplyDecode, ReadsAnswersAndKeepsUnknownNames) {
    const ZubReply::Answers reply = ZubReply::Answers::decode(
        R"({"version":1,"answers":{"is_complete":{"type":"noul","noul":0.9},"suggestion":{"type":"other"}},"extra":true})");
    EXPECT_EQ(reply.version, 1);
    // The suggestion entry has a type of its own, "other", yet it is kept beside is_complete.
    ASSERT_EQ(reply.answers.size(), 2u);
    EXPECT_EQ(reply.answers.at("is_complete").yesProbability(), 0.9);
    EXPECT_EQ(ZubReply::Answers::decode(reply.encode()), reply);
    // Decoding passes the version on without judging it, so refusing version 2 is left to the
    // caller.
    EXPECT_EQ(ZubReply::Answers::decode(R"({"version":2,"answers":{}})").version, 2);
}

TEST(ZubReplyDecode, ReadsAnEditResultWithOptionalMembers) {
    const ZubReply::Result full =
        ZubReply::Result::decode(R"({"version":1,"text":"Hello.","voice":{"type":"score","score":3.5}})");
    EXPECT_EQ(full.text, QStringLiteral("Hello."));
    ASSERT_TRUE(full.voice);
    EXPECT_EQ(full.voice->score, 3.5);
    EXPECT_EQ(ZubReply::Result::decode(full.encode()), full);
    // A null text and a missing voice both read as nothing.
    const ZubReply::Result bare = ZubReply::Result::decode(R"({"version":1,"text":null})");
    EXPECT_FALSE(bare.text);
    EXPECT_FALSE(bare.voice);
}

TEST(ZubReplyDecode, RefusesWhatIsNotOfTheForm) {
    // The last body holds an answer without a type; the ones before it break the top-level form,
    // the version or the answers member.
    for (const char* body :
         {"", "[]", R"({"answers":{}})", R"({"version":"1","answers":{}})", R"({"version":1.5,"answers":{}})",
          R"({"version":1})", R"({"version":1,"answers":[]})",
          R"({"version":1,"answers":{"a":{"noul":1}}})"}) {
        EXPECT_THROW(ZubReply::Answers::decode(body), ZubDecodingError) << body;
    }
    for (const char* body :
         {R"({"version":1,"text":3})", R"({"version":1,"voice":{"score":1}})", R"({"text":"x"})"}) {
        EXPECT_THROW(ZubReply::Result::decode(body), ZubDecodingError) << body;
    }
}

} // namespace
} // namespace tazel
