/*
 * Tests the range checks on the policy configuration and its JSON form. The validity table starts
 * each case from a default configuration, applies one change and asks whether the whole still
 * holds. The JSON tests go from encoding to decoding and then damage a complete object one key at
 * a time, so a key that became optional or loosely typed would show up.
 */
#include "TazelKit/Zub/ZubPolicyConfig.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

namespace tazel {
namespace {

struct ValidityCase {
    const char* name;
    std::function<void(ZubPolicyConfig&)> change;
    bool valid;
};

void PrintTo(const ValidityCase& c, std::ostream* out) {
    *out << c.name;
}

class PolicyValidity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(PolicyValidity, ChecksEveryGroup) {
    ZubPolicyConfig config;
    GetParam().change(config);
    EXPECT_EQ(config.isValid(), GetParam().valid);
}

// NaN compares false with both bounds, so a check that only rejects values below 0 or above 1
// would let it through; the ProbabilityNaN case guards against that.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, PolicyValidity,
    ::testing::Values(
        ValidityCase{"Defaults", [](ZubPolicyConfig&) {}, true},
        ValidityCase{"MinimumWordsZero", [](ZubPolicyConfig& c) { c.minimumWords = 0; }, false},
        ValidityCase{"MaximumLengthZero", [](ZubPolicyConfig& c) { c.maximumAutomaticUTF16 = 0; }, false},
        ValidityCase{"DurationZero", [](ZubPolicyConfig& c) { c.pauseSeconds = 0; }, false},
        ValidityCase{"LastDurationZero", [](ZubPolicyConfig& c) { c.undoSeconds = 0; }, false},
        ValidityCase{"DurationNotFinite",
                     [](ZubPolicyConfig& c) { c.holdSeconds = std::numeric_limits<double>::infinity(); },
                     false},
        ValidityCase{"ProbabilityAboveOne", [](ZubPolicyConfig& c) { c.voice = 1.01; }, false},
        ValidityCase{"LastProbabilityAboveOne", [](ZubPolicyConfig& c) { c.instructionKind = 1.01; }, false},
        ValidityCase{"ProbabilityNaN", [](ZubPolicyConfig& c) { c.complete = nan; }, false},
        ValidityCase{"ProbabilityNegative", [](ZubPolicyConfig& c) { c.context = -0.01; }, false},
        ValidityCase{"ProbabilitiesAtTheEnds",
                     [](ZubPolicyConfig& c) {
                         // Both bounds belong to the range: 0 and 1 are accepted, while -0.01 and
                         // 1.01 are refused.
                         c.complete = 0;
                         c.needsEdit = 1;
                     },
                     true},
        ValidityCase{"RestoreCeilingsPlaysNoPart", [](ZubPolicyConfig& c) { c.restoreCeilings = true; },
                     true}),
    [](const ::testing::TestParamInfo<ValidityCase>& info) { return std::string(info.param.name); });

TEST(PolicyJson, RoundTripsEveryField) {
    ZubPolicyConfig config;
    config.complete = 0.5;
    config.undoSeconds = 2.5;
    config.restoreCeilings = true;
    config.minimumWords = 3;
    config.maximumAutomaticUTF16 = 1200;
    const std::optional<QByteArray> document = config.encode();
    ASSERT_TRUE(document);
    // The count covers fields left at their defaults too; a new key in the encoding has to raise
    // it.
    EXPECT_EQ(QJsonDocument::fromJson(*document).object().size(), 16);
    EXPECT_EQ(ZubPolicyConfig::decode(*document), config);
}

TEST(PolicyJson, NeedsEveryKeyWithItsType) {
    const QJsonObject complete = *ZubPolicyConfig().toJson();
    ASSERT_TRUE(ZubPolicyConfig::fromJson(complete));
    for (const QString& key : complete.keys()) {
        QJsonObject missing = complete;
        missing.remove(key);
        EXPECT_FALSE(ZubPolicyConfig::fromJson(missing)) << key.toStdString();
        QJsonObject mistyped = complete;
        // A string takes the place of a number or a boolean, so a decoder that converts "1" would
        // fail here.
        mistyped.insert(key, QStringLiteral("1"));
        EXPECT_FALSE(ZubPolicyConfig::fromJson(mistyped)) << key.toStdString();
    }
    QJsonObject fractional = complete;
    fractional.insert(QStringLiteral("minimumWords"), 1.5);
    EXPECT_FALSE(ZubPolicyConfig::fromJson(fractional));
    // The first text is valid JSON but no object, the second does not parse; both give an empty
    // result.
    EXPECT_FALSE(ZubPolicyConfig::decode("[]"));
    EXPECT_FALSE(ZubPolicyConfig::decode("{"));
}

TEST(PolicyJson, NonFiniteNumberIsNotEncoded) {
    ZubPolicyConfig config;
    // JSON has no form for NaN, so encode() returns nothing instead of a document that could not
    // be read back as the same configuration.
    config.voice = nan;
    EXPECT_FALSE(config.encode());
}

} // namespace
} // namespace tazel
