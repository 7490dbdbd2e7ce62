#include "TazelKit/Providers/BetaError.h"

#include <QSet>

#include <gtest/gtest.h>

namespace tazel {
namespace {

struct BodyCase {
    const char* name;
    QByteArray body;
    BetaError::Value expected;
};

class BetaErrorResponse : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BetaErrorResponse, MapsTheEnvelope) {
    EXPECT_EQ(BetaError::response(GetParam().body), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, BetaErrorResponse,
    ::testing::Values(
        BodyCase{"Busy", R"({"error":{"code":"busy"}})", BetaError::busy},
        BodyCase{"InputTooLarge", R"({"error":{"code":"input_too_large"}})", BetaError::invalidInput},
        BodyCase{"InvalidInput", R"({"error":{"code":"invalid_input"}})", BetaError::invalidInput},
        BodyCase{"ExtraMembersIgnored", R"({"x":1,"error":{"code":"offline","detail":"n"}})",
                 BetaError::offline},
        BodyCase{"CodeInCapitals", R"({"error":{"code":"BUSY"}})", BetaError::unavailable},
        BodyCase{"EmptyError", R"({"error":{}})", BetaError::unavailable},
        BodyCase{"CodeAtTopLevel", R"({"code":"busy"})", BetaError::unavailable},
        BodyCase{"CodeNotText", R"({"error":{"code":7}})", BetaError::unavailable},
        BodyCase{"Empty", "", BetaError::unavailable},
        BodyCase{"NotJson", "<html>bad gateway</html>", BetaError::unavailable},
        BodyCase{"JsonArray", "[1,2]", BetaError::unavailable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BetaError, RawValuesRoundTripAndUnknownCodesGiveNone) {
    for (const BetaError& error : BetaError::allCases()) {
        EXPECT_EQ(BetaError::fromRawValue(error.rawValue()), error) << error.rawValue().toStdString();
    }
    EXPECT_EQ(BetaError::allCases().size(), 9U);
    EXPECT_EQ(BetaError::fromRawValue("offline"), BetaError::offline);
    EXPECT_EQ(BetaError::fromRawValue("input_too_large"), std::nullopt);
    EXPECT_EQ(BetaError::fromRawValue("Offline"), std::nullopt);
}

TEST(BetaError, MessagesAndHashing) {
    EXPECT_EQ(BetaError(BetaError::quotaExhausted).errorDescription(),
              QString::fromUtf8("Monthly allowance used. See your reset date in Tazel \u2192 Settings."));
    EXPECT_EQ(BetaError(BetaError::offline).errorDescription(),
              "You're offline. Your text is safe. Connect and try again.");
    EXPECT_EQ(BetaError(BetaError::unavailable).rawValue(), "beta_unavailable");
    EXPECT_EQ(BetaError(BetaError::duplicate).rawValue(), "duplicate_request");
    EXPECT_NE(BetaError(BetaError::offline), BetaError(BetaError::unavailable));
    const QSet<BetaError> kinds{BetaError(BetaError::offline), BetaError(BetaError::offline),
                                BetaError(BetaError::unavailable)};
    EXPECT_EQ(kinds.size(), 2);
    EXPECT_TRUE(kinds.contains(BetaError(BetaError::unavailable)));
}

} // namespace
} // namespace tazel
