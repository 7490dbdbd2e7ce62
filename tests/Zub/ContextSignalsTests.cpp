/*
 * Pins the JSON form of ContextSignals in both directions: encoding drops unset members and orders
 * the keys, while decoding tolerates missing, null and unknown members but returns nothing for
 * mistyped or malformed input.
 */
#include "TazelKit/Zub/ContextSignals.h"

#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(ContextSignals, LeavesAbsentMembersOutAndSortsKeys) {
    ContextSignals sample;
    // Role is set before bundleID, the reverse of their key order, so the expected bytes depend on
    // sorting and not on assignment order.
    sample.app = QStringLiteral("Mail");
    sample.role = QStringLiteral("AXTextArea");
    sample.bundleID = QStringLiteral("com.apple.mail");
    EXPECT_EQ(sample.encode(),
              QByteArray(R"({"app":"Mail","bundleID":"com.apple.mail","role":"AXTextArea"})"));
    EXPECT_EQ(ContextSignals::decode(sample.encode()), sample);
}

TEST(ContextSignals, DecodesAnySubsetAndIgnoresUnknownKeys) {
    EXPECT_EQ(ContextSignals::decode("{}"), ContextSignals());
    const std::optional<ContextSignals> decoded =
        ContextSignals::decode(R"({"window":"Inbox","placeholder":null,"extra":[1,2]})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->window, QStringLiteral("Inbox"));
    EXPECT_FALSE(decoded->placeholder);
}

TEST(ContextSignals, RefusesMistypedMembers) {
    for (const char* json : {R"({"app":3})", R"({"recipient":{}})", "[]", "{"}) {
        EXPECT_FALSE(ContextSignals::decode(json)) << json;
    }
}

} // namespace
} // namespace tazel
