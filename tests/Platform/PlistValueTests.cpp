/*
 * Pins down the two ways of reading a PlistValue. The coerced readers convert between types by
 * lenient rules and give nullopt for types they cannot convert, while the exact readers answer for
 * the stored type, with asNumber taking integers and reals alike. Equality follows the exact view,
 * so values that coerce to the same result can still differ. Most tests are tables of value and
 * expected result, and a failure prints the value through describe().
 */
#include "Platform/PlistValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tazel {
namespace {

using Array = PlistValue::Array;

struct BoolCase {
    PlistValue value;
    std::optional<bool> expected;
};

// For strings the rule looks at the start: after spaces, a sign and zeros, a Y, T or digit from 1
// to 9 in either case means true. "0042" reaches the 4 and is true, while "0.5" stops at the point
// and is false, although the real number 0.5 is true.
TEST(PlistValueTest, BooleanConversionFollowsThePlatformRule) {
    const std::vector<BoolCase> cases = {
        {true, true},
        {false, false},
        {0, false},
        {1, true},
        {-3, true},
        {0.0, false},
        {0.5, true},
        {"YES", true},
        {"yes", true},
        {"true", true},
        {"True", true},
        {"t", true},
        {"1", true},
        {"7", true},
        {"  Yes", true},
        {"+1", true},
        {"0042", true},
        {"NO", false},
        {"no", false},
        {"false", false},
        {"0", false},
        {"0.5", false},
        {"", false},
        {"   ", false},
        {"hello", false},
        {"-0", false},
        {QByteArray("1"), std::nullopt},
        {Array{PlistValue(true)}, std::nullopt},
        {PlistValue::Dictionary{}, std::nullopt},
    };
    for (const BoolCase& c : cases) {
        EXPECT_EQ(c.value.coercedBool(), c.expected) << qPrintable(describe(c.value));
    }
}

// Reals lose their fraction towards zero, so -3.9 gives -3. Values beyond 64 bits must be clamped
// before the cast, since C++ leaves an out-of-range conversion from double undefined; NaN gives 0.
// Text without a leading number gives 0, not nullopt.
TEST(PlistValueTest, IntegerConversionReadsLeadingNumbersAndSaturates) {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    const std::vector<std::pair<PlistValue, std::optional<qint64>>> cases = {
        {true, 1},
        {false, 0},
        {42, 42},
        {3.9, 3},
        {-3.9, -3},
        {1e300, max},
        {-1e300, min},
        {std::nan(""), 0},
        {"12abc", 12},
        {"  -7", -7},
        {"+5", 5},
        {"3.7", 3},
        {"abc", 0},
        {"", 0},
        {"99999999999999999999", max},
        {"-99999999999999999999", min},
        {"9223372036854775807", max},
        {"-9223372036854775808", min},
        {QByteArray("12"), std::nullopt},
        {Array{}, std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(value.coercedInteger(), expected) << qPrintable(describe(value));
    }
}

// The longest valid number at the start counts. In "2.5e1x" the exponent has digits and gives 25,
// while in "1e" it has none and is left out, giving 1. Data gives nullopt even when it is empty.
TEST(PlistValueTest, DoubleConversionReadsLeadingDecimalNumbers) {
    const std::vector<std::pair<PlistValue, std::optional<double>>> cases = {
        {true, 1.0},  {3, 3.0},      {0.8, 0.8},  {"2.5e1x", 25.0},
        {".5", 0.5},  {"-1.", -1.0}, {"1e", 1.0}, {" 4.25 ", 4.25},
        {"abc", 0.0}, {"e5", 0.0},   {"", 0.0},   {QByteArray(), std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(value.coercedDouble(), expected) << qPrintable(describe(value));
    }
}

// Booleans become "1" and "0", not words, and reals keep their short decimal form.
TEST(PlistValueTest, StringConversionGivesStringsAndNumberTexts) {
    const std::vector<std::pair<PlistValue, std::optional<QString>>> cases = {
        {"text", QStringLiteral("text")},
        {42, QStringLiteral("42")},
        {-7, QStringLiteral("-7")},
        {0.8, QStringLiteral("0.8")},
        {-1.5, QStringLiteral("-1.5")},
        {true, QStringLiteral("1")},
        {false, QStringLiteral("0")},
        {QByteArray("text"), std::nullopt},
        {QStringList{QStringLiteral("a")}, std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(value.coercedString(), expected) << qPrintable(describe(value));
    }
}

// One element of another type spoils the whole list instead of being skipped or converted. An
// empty array is still a valid, empty list, and a lone string is not wrapped into one.
TEST(PlistValueTest, StringListOnlyWhenEveryElementIsAString) {
    EXPECT_EQ(PlistValue(QStringList{"a", "b"}).coercedStringList(), (QStringList{"a", "b"}));
    EXPECT_EQ(PlistValue(Array{}).coercedStringList(), QStringList{});
    EXPECT_EQ(PlistValue(Array{PlistValue("a"), PlistValue(1)}).coercedStringList(), std::nullopt);
    EXPECT_EQ(PlistValue(Array{PlistValue(Array{PlistValue("a")})}).coercedStringList(), std::nullopt);
    EXPECT_EQ(PlistValue("a").coercedStringList(), std::nullopt);
}

TEST(PlistValueTest, ExactReadersKeepTheTypesApart) {
    // A string literal converts to bool by a built-in conversion, so the class has to take it as a
    // string explicitly, or this value would hold true.
    const PlistValue stringNo("no");
    EXPECT_EQ(stringNo.asBool(), std::nullopt);
    EXPECT_EQ(stringNo.asString(), QStringLiteral("no"));

    const PlistValue one(1);
    EXPECT_EQ(one.type(), PlistValue::Type::Integer);
    EXPECT_EQ(one.asBool(), std::nullopt);
    EXPECT_EQ(one.asReal(), std::nullopt);
    // An integer is a number here but a boolean is not, as the checks on the next value show.
    EXPECT_EQ(one.asNumber(), 1.0);

    const PlistValue yes(true);
    EXPECT_EQ(yes.type(), PlistValue::Type::Boolean);
    EXPECT_EQ(yes.asInteger(), std::nullopt);
    EXPECT_EQ(yes.asNumber(), std::nullopt);

    EXPECT_EQ(PlistValue(0.8).asNumber(), 0.8);
    EXPECT_EQ(PlistValue(QByteArray("x")).asString(), std::nullopt);
    EXPECT_EQ(PlistValue("x").asData(), std::nullopt);
    // Arrays and dictionaries are handed out as pointers, with null for a value of another type.
    EXPECT_EQ(PlistValue("x").asArray(), nullptr);
    EXPECT_EQ(PlistValue(Array{}).asDictionary(), nullptr);
}

TEST(PlistValueTest, EqualityComparesTypeAndContent) {
    EXPECT_NE(PlistValue(true), PlistValue(1));
    EXPECT_NE(PlistValue(1), PlistValue(1.0));
    EXPECT_NE(PlistValue("1"), PlistValue(1));
    // A string list is the same value as an array of strings, whichever way it was built.
    EXPECT_EQ(PlistValue(QStringList{"a"}), PlistValue(Array{PlistValue("a")}));
    EXPECT_EQ(PlistValue(PlistValue::Dictionary{{"k", PlistValue(Array{PlistValue(2)})}}),
              PlistValue(PlistValue::Dictionary{{"k", PlistValue(Array{PlistValue(2)})}}));
    EXPECT_NE(PlistValue(PlistValue::Dictionary{{"k", PlistValue(2)}}),
              PlistValue(PlistValue::Dictionary{{"k", PlistValue(3)}}));
}

} // namespace
} // namespace tazel
