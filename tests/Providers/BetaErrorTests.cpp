#include "TazelKit/Providers/BetaError.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

struct BodyCase {
    const char* name;
    QByteArray body;
    BetaError::Kind expected;
};

class BetaErrorResponse : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BetaErrorResponse, MapsTheEnvelope) {
    EXPECT_EQ(BetaError::response(GetParam().body).kind(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, BetaErrorResponse,
    ::testing::Values(
        BodyCase{"Busy", R"({"error":{"code":"busy"}})", BetaError::Kind::busy},
        BodyCase{"InputTooLarge", R"({"error":{"code":"input_too_large"}})", BetaError::Kind::invalidInput},
        BodyCase{"InvalidInput", R"({"error":{"code":"invalid_input"}})", BetaError::Kind::invalidInput},
        BodyCase{"ExtraMembersIgnored", R"({"x":1,"error":{"code":"offline","detail":"n"}})",
                 BetaError::Kind::offline},
        BodyCase{"CodeInCapitals", R"({"error":{"code":"BUSY"}})", BetaError::Kind::unavailable},
        BodyCase{"EmptyError", R"({"error":{}})", BetaError::Kind::unavailable},
        BodyCase{"CodeAtTopLevel", R"({"code":"busy"})", BetaError::Kind::unavailable},
        BodyCase{"CodeNotText", R"({"error":{"code":7}})", BetaError::Kind::unavailable},
        BodyCase{"Empty", "", BetaError::Kind::unavailable},
        BodyCase{"NotJson", "<html>bad gateway</html>", BetaError::Kind::unavailable},
        BodyCase{"JsonArray", "[1,2]", BetaError::Kind::unavailable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BetaError, RawValuesRoundTripAndUnknownCodesGiveNone) {
    for (int kind = 0; kind <= static_cast<int>(BetaError::Kind::offline); ++kind) {
        const BetaError error(static_cast<BetaError::Kind>(kind));
        EXPECT_EQ(BetaError::fromRawValue(error.rawValue()), error) << error.rawValue().toStdString();
    }
    EXPECT_EQ(BetaError::fromRawValue("offline")->kind(), BetaError::Kind::offline);
    EXPECT_EQ(BetaError::fromRawValue("input_too_large"), std::nullopt);
    EXPECT_EQ(BetaError::fromRawValue("Offline"), std::nullopt);
}

TEST(BetaError, MessagesAndHashing) {
    EXPECT_EQ(BetaError(BetaError::Kind::quotaExhausted).errorDescription(),
              QString::fromUtf8("Monthly allowance used. See your reset date in Tazel \u2192 Settings."));
    EXPECT_EQ(BetaError(BetaError::Kind::offline).errorDescription(),
              "You're offline. Your text is safe. Connect and try again.");
    EXPECT_EQ(BetaError(BetaError::Kind::unavailable).rawValue(), "beta_unavailable");
    EXPECT_EQ(BetaError(BetaError::Kind::duplicate).rawValue(), "duplicate_request");
    EXPECT_NE(BetaError(BetaError::Kind::offline), BetaError(BetaError::Kind::unavailable));
    EXPECT_EQ(qHash(BetaError(BetaError::Kind::offline)), qHash(QStringLiteral("offline")));
}

} // namespace
} // namespace tazel
