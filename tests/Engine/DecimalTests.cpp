/*
 * Checks the decimal type behind the local calculations: reading, arithmetic, rounding, ordering
 * and conversion. The broad check replays a table of operations computed elsewhere and compares
 * both the error and the exact digits of each result. Smaller tests pin down the accepted number
 * syntax, the limits of precision and range, and the behaviour of NaN. Expected values are mostly
 * compared as text, which also catches a wrong number of digits.
 */
#include "TazelKit/Engine/LocalTools/Decimal.h"

#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

namespace tazel {
namespace {

// For literals that must be readable. On failure it records the text and returns NaN, so the
// caller carries on without dereferencing an empty optional.
Decimal read(const char* text) {
    const std::optional<Decimal> value = Decimal::fromString(QString::fromUtf8(text));
    EXPECT_TRUE(value) << text;
    return value.value_or(Decimal::notANumber());
}

// The names must match the error column of the table letter for letter. Leaving out a default case
// lets compilers warn when an enumerator is added but not listed.
const char* errorName(Decimal::CalculationError error) {
    switch (error) {
    case Decimal::CalculationError::noError:
        return "noError";
    case Decimal::CalculationError::lossOfPrecision:
        return "lossOfPrecision";
    case Decimal::CalculationError::underflow:
        return "underflow";
    case Decimal::CalculationError::overflow:
        return "overflow";
    case Decimal::CalculationError::divideByZero:
        return "divideByZero";
    }
    return "?";
}

// Every row of the table was computed by an independent decimal arithmetic with the same
// precision, range and rounding (see data/make_decimal_cases.py).
TEST(Decimal, AgreesWithIndependentArithmetic) {
    // The macro has to expand to a string literal, because the path is built by joining adjacent
    // literals.
    QFile file(QStringLiteral(TAZEL_TESTS_DIR "/Engine/data/decimal_cases.tsv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream stream(&file);
    int rows = 0;
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        // The columns are operation, left operand, right operand, error name and expected value.
        // The exact count is asserted because the code below indexes up to fields[4].
        const QStringList fields = line.split(u'\t');
        ASSERT_EQ(fields.size(), 5) << line.toStdString();
        const QString& operation = fields[0];
        const std::optional<Decimal> left = Decimal::fromString(fields[1]);
        ASSERT_TRUE(left) << line.toStdString();
        Decimal::Result result;
        // For this operation the third column is a count of places, not a Decimal. rounded returns
        // a bare value, so result.error stays as Result starts out and is still compared with the
        // error column.
        if (operation == u"round") {
            result.value = left->rounded(fields[2].toInt());
        } else {
            const std::optional<Decimal> right = Decimal::fromString(fields[2]);
            ASSERT_TRUE(right) << line.toStdString();
            if (operation == u"add") {
                result = Decimal::add(*left, *right);
            } else if (operation == u"subtract") {
                result = Decimal::subtract(*left, *right);
            } else if (operation == u"multiply") {
                result = Decimal::multiply(*left, *right);
            } else {
                // Stops on an unknown operation name, which would otherwise be calculated as a
                // division.
                ASSERT_EQ(operation, u"divide");
                result = Decimal::divide(*left, *right);
            }
        }
        EXPECT_EQ(errorName(result.error), fields[3].toStdString()) << line.toStdString();
        // Comparing text lets a NaN result match its row; with == it could not, since NaN is
        // unequal even to itself.
        EXPECT_EQ(result.value.toString(), fields[4]) << line.toStdString();
        ++rows;
    }
    EXPECT_GT(rows, 0); // the fixture was found and read
}

TEST(Decimal, ReadsOnlyThePosixForm) {
    // Precision is 38 significant digits: the 39-digit row ends in 85, and the dropped 5 rounds
    // the 8 up, giving 90. The exponent is judged together with the digits, so 10e-129 is accepted
    // as 1e-128 although 1e-129 is too small. Zero is accepted with any exponent shown, and
    // grouping signs or leading blanks are refused.
    const struct {
        const char* text;
        const char* value; // nullptr: not a number
    } cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"007.50", "7.5"},
        {".5", "0.5"},
        {"5.", "5"},
        {"+12", "12"},
        {"1e3", "1000"},
        {"1.5E-2", "0.015"},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        {"123456789012345678901234567890123456785", "123456789012345678901234567890123456790"},
        {"1e-129", nullptr},
        {"10e-129", "0."
                    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                    "0000000000000000000000000000000000000001"},
        {"1e165", nullptr},
        {"0e99999999", "0"},
        {"1,5", nullptr},
        {"1 000", nullptr},
        {"1.2.3", nullptr},
        {".", nullptr},
        {"", nullptr},
        {"-", nullptr},
        {"1e", nullptr},
        {"NaN", nullptr},
        {" 1", nullptr},
        {"\u0661", nullptr}, // Arabic-Indic one: digits are ASCII only
    };
    for (const auto& c : cases) {
        const std::optional<Decimal> value = Decimal::fromString(QString::fromUtf8(c.text));
        if (c.value == nullptr) {
            // The streamed part is evaluated only if the expectation fails, that is, when value
            // does hold a number, so the dereference is valid.
            EXPECT_FALSE(value) << c.text << " read as " << value->toString().toStdString();
        } else {
            ASSERT_TRUE(value) << c.text;
            EXPECT_EQ(value->toString(), QString::fromUtf8(c.value)) << c.text;
        }
    }
    // The smallest value the range holds at all is one unit of the last exponent.
    EXPECT_EQ(read("1e-128").toString().size(), 130);
}

TEST(Decimal, OrdersAndComparesByValue) {
    // Trailing zeros and the sign of zero do not take part in equality.
    EXPECT_EQ(read("2.50"), read("2.5"));
    EXPECT_EQ(read("100"), Decimal(100));
    EXPECT_EQ(read("-0"), Decimal());
    EXPECT_LT(read("-273.16"), read("-273.15"));
    EXPECT_GT(read("0.001"), read("-1000"));
    EXPECT_LT(read("1e-100"), read("1e100"));
    // For negative numbers the larger magnitude is the smaller value, so the order of the line
    // above turns round.
    EXPECT_GT(read("-1e-100"), read("-1e100"));
    EXPECT_LT(read("-5"), Decimal());
    const Decimal nan = Decimal::notANumber();
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != Decimal());
    EXPECT_FALSE(nan < Decimal());
    EXPECT_FALSE(nan > Decimal());
    EXPECT_EQ(nan.toString(), QStringLiteral("NaN"));
}

TEST(Decimal, NotANumberPassesThroughWithoutError) {
    const Decimal nan = Decimal::notANumber();
    // NaN wins even over multiplication by zero, and it is reported through the value alone: the
    // error remains noError.
    for (const Decimal::Result& result : {Decimal::add(nan, Decimal(1)), Decimal::divide(Decimal(1), nan),
                                          Decimal::multiply(nan, Decimal())}) {
        EXPECT_TRUE(result.value.isNaN());
        EXPECT_EQ(result.error, Decimal::CalculationError::noError);
    }
    EXPECT_TRUE(nan.rounded(4).isNaN());
    EXPECT_TRUE(nan.negated().isNaN());
}

TEST(Decimal, IntegersAndDoubles) {
    // The magnitude of this value is one more than the largest signed 64-bit integer, so a
    // constructor that simply negated it would overflow.
    EXPECT_EQ(Decimal(std::numeric_limits<std::int64_t>::min()).toString(),
              QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(Decimal(-1440).toString(), QStringLiteral("-1440"));
    EXPECT_DOUBLE_EQ(read("-2.5").toDouble(), -2.5);
    EXPECT_DOUBLE_EQ(read("1440").toDouble(), 1440.0);
    EXPECT_TRUE(read("-3").isNegative());
    EXPECT_TRUE(Decimal().isZero());
}

} // namespace
} // namespace tazel
