/*
 * Checks the arithmetic behind inline calculations, from whole expressions down to a single
 * operation. evaluate gives the answer as text, decimalValue gives the number, and operate applies
 * one operator to two numbers. Bad input and failed arithmetic surface as the error
 * invalidExpression, which thrownError hands back for comparison. Reading is bounded in three
 * ways: digits in a number, nesting depth and length in bytes.
 */
#include "TazelKit/Engine/LocalTools/InlineCalculator.h"

#include "LocalToolsTesting.h"

namespace tazel {
namespace {

using testing::thrownError;

// A percent sign divides its operand by 100 and nothing more: 250 - 15% is 250 - 0.15 = 249.85,
// not 212.5. Operators of equal rank group from the left, so 10 - 4 - 3 is 3. Answers are compared
// as text, so their form counts too: 2.50 * 1 must read 2.5.
TEST(InlineCalculator, EvaluatesExpressions) {
    const struct {
        QString expression;
        QString answer;
    } cases[] = {
        {QStringLiteral("0.1 + 0.2"), QStringLiteral("0.3")},
        {QStringLiteral("2+2"), QStringLiteral("4")},
        {QStringLiteral("2 + 3 * 4"), QStringLiteral("14")},
        {QStringLiteral("(2 + 3) * 4"), QStringLiteral("20")},
        {QStringLiteral("10 - 4 - 3"), QStringLiteral("3")},
        {QStringLiteral("100 / 10 / 5"), QStringLiteral("2")},
        {QStringLiteral("7 \u00F7 2"), QStringLiteral("3.5")},
        {QStringLiteral("3 \u00D7 4"), QStringLiteral("12")},
        {QStringLiteral("5 \u2212 2"), QStringLiteral("3")},
        {QStringLiteral("250 - 15%"), QStringLiteral("249.85")},
        {QStringLiteral("50%"), QStringLiteral("0.5")},
        {QStringLiteral("200 * 10%"), QStringLiteral("20")},
        {QStringLiteral("-50%"), QStringLiteral("-0.5")},
        {QStringLiteral("(20 + 30)%"), QStringLiteral("0.5")},
        {QStringLiteral("--5"), QStringLiteral("5")},
        {QStringLiteral("+-+5"), QStringLiteral("-5")},
        {QStringLiteral("2.50 * 1"), QStringLiteral("2.5")},
        {QStringLiteral("1/3"), QStringLiteral("0.33333333333333333333333333333333333333")},
        {QStringLiteral("\n 12\t*\n(3 ) \r\n"), QStringLiteral("36")},
        {QStringLiteral(".5 + 5."), QStringLiteral("5.5")},
        {QStringLiteral("12345678901234567890123456789012345678 + 0"),
         QStringLiteral("12345678901234567890123456789012345678")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InlineCalculator::evaluate(c.expression), c.answer) << c.expression.toStdString();
    }
}

// There is no implied multiplication, exponent, power sign or decimal comma, and a number takes at
// most one percent sign. Dividing by zero ends in the same error kind as bad syntax.
TEST(InlineCalculator, RefusesWhatIsNoExpression) {
    const QString refused[] = {
        QStringLiteral("50%%"),
        QStringLiteral("1.2.3"),
        QStringLiteral("."),
        QStringLiteral("1 / 0"),
        QStringLiteral("0 / 0"),
        QStringLiteral("2(3)"),
        QStringLiteral("2 3"),
        QStringLiteral("1e5"),
        QStringLiteral("(1 + 2"),
        QStringLiteral("1 +"),
        QStringLiteral(""),
        QStringLiteral("   "),
        QStringLiteral("2^3"),
        QStringLiteral("1,5 + 1"),
        QStringLiteral("x = 1"),
        QStringLiteral("123456789012345678901234567890123456789"), // 39 digits
        QStringLiteral("5\u0301 + 1"),                             // 5 with a combining accent
    };
    for (const QString& expression : refused) {
        EXPECT_EQ(thrownError([&] { InlineCalculator::decimalValue(expression); }),
                  InlineActionError::invalidExpression)
            << expression.toStdString();
    }
}

TEST(InlineCalculator, OverflowAndUnderflowFail) {
    const QString huge = QString(38, u'9');
    // The loop adds five factors to the first; six factors just under 1e38 give almost 1e228,
    // which must fail.
    QString overflow = huge;
    for (int i = 0; i < 5; ++i) {
        overflow += QStringLiteral(" * ") + huge;
    }
    EXPECT_EQ(thrownError([&] { InlineCalculator::decimalValue(overflow); }),
              InlineActionError::invalidExpression);
    const QString tiny = QStringLiteral("0.") + QString(36, u'0') + u'1'; // 1e-37
    // Four factors give 1e-148, and a third of that has no finite decimal form, so digits would be
    // needed at far smaller places. Smallness alone is no failure: tiny * tiny is exactly 1e-74
    // and stays.
    const QString underflow = tiny + QStringLiteral(" * ") + tiny + QStringLiteral(" * ") + tiny +
                              QStringLiteral(" * ") + tiny + QStringLiteral(" / 3");
    EXPECT_EQ(thrownError([&] { InlineCalculator::decimalValue(underflow); }),
              InlineActionError::invalidExpression);
    // Exact small results stay.
    EXPECT_EQ(InlineCalculator::decimalValue(tiny + QStringLiteral(" * ") + tiny).toString(),
              QStringLiteral("0.") + QString(73, u'0') + u'1');
}

TEST(InlineCalculator, NestingLimit) {
    for (const int depth : {63, 64}) {
        const QString signs = QString(depth, u'-') + u'5';
        const QString parentheses = QString(depth, u'(') + u'5' + QString(depth, u')');
        // Leading signs and parentheses are held to the same limit.
        for (const QString& expression : {signs, parentheses}) {
            // The expected outcome follows maximumDepth, so a changed limit needs new depths on
            // both sides of it.
            if (depth <= InlineCalculator::maximumDepth) {
                EXPECT_NO_THROW(InlineCalculator::decimalValue(expression)) << depth;
            } else {
                EXPECT_EQ(thrownError([&] { InlineCalculator::decimalValue(expression); }),
                          InlineActionError::invalidExpression)
                    << depth;
            }
        }
    }
    // An odd number of minus signs leaves the value negative.
    EXPECT_EQ(InlineCalculator::decimalValue(QString(63, u'-') + u'5').toString(), QStringLiteral("-5"));
}

TEST(InlineCalculator, ByteLimitComesBeforeReading) {
    // "1+1+...+1" of 1023 bytes, and a blank: 1024 bytes are read, one more byte is refused.
    QString atLimit = QStringLiteral("1");
    // One digit and 511 pairs make 1 + 2 * 511 = 1023 bytes, holding 512 ones to add up.
    for (int i = 0; i < 511; ++i) {
        atLimit += QStringLiteral("+1");
    }
    atLimit += u' ';
    ASSERT_EQ(atLimit.toUtf8().size(), 1024);
    EXPECT_EQ(InlineCalculator::decimalValue(atLimit).toString(), QStringLiteral("512"));
    // The added byte is a blank, so the limit counts the raw text, outer blanks included.
    EXPECT_EQ(thrownError([&] { InlineCalculator::decimalValue(atLimit + u' '); }),
              InlineActionError::invalidExpression);
    // Multi-byte characters count in UTF-8: 342 minus signs (U+2212, 3 bytes each) and a digit are
    // 1027 bytes, though only 343 UTF-16 units.
    EXPECT_EQ(thrownError([&] { InlineCalculator::decimalValue(QString(342, u'\u2212') + u'5'); }),
              InlineActionError::invalidExpression);
    EXPECT_EQ(InlineCalculator::decimalValue(QString(62, u'\u2212') + u'5').toString(), QStringLiteral("5"));
}

TEST(InlineCalculator, OperateReportsArithmeticFailures) {
    // The symbol x divides here: 7 and 2 give 3.5, not 14.
    EXPECT_EQ(InlineCalculator::operate(Decimal(7), Decimal(2), u'x').toString(), QStringLiteral("3.5"));
    EXPECT_EQ(InlineCalculator::operate(Decimal(7), Decimal(2), u'-').toString(), QStringLiteral("5"));
    EXPECT_EQ(thrownError([] { InlineCalculator::operate(Decimal(7), Decimal(), u'/'); }),
              InlineActionError::invalidExpression);
    // An operand that is not a number is refused rather than carried into the result.
    EXPECT_EQ(thrownError([] { InlineCalculator::operate(Decimal::notANumber(), Decimal(1), u'+'); }),
              InlineActionError::invalidExpression);
    // Loss of precision is no failure.
    EXPECT_EQ(InlineCalculator::operate(Decimal(2), Decimal(3), u'/').toString(),
              QStringLiteral("0.66666666666666666666666666666666666667"));
}

TEST(InlineCalculator, EvaluateAnswersEverydayPhrases) {
    // A fixed moment and calendar keep the answers from changing with the day. Tokyo is nine hours
    // ahead of London in winter and eight in summer, so 2pm becoming 11pm needs a moment in
    // London's winter time.
    const std::unique_ptr<icu::Calendar> calendar = testing::fixedCalendar();
    EXPECT_EQ(InlineCalculator::evaluate(QStringLiteral("15% of 80"), testing::fixedNow(), *calendar),
              QStringLiteral("12"));
    // 5 / 1.609344 is about 3.10686, rounded here to four decimals.
    EXPECT_EQ(InlineCalculator::evaluate(QStringLiteral("5 km to miles"), testing::fixedNow(), *calendar),
              QStringLiteral("3.1069 mi"));
    EXPECT_EQ(
        InlineCalculator::evaluate(QStringLiteral("2pm london to tokyo"), testing::fixedNow(), *calendar),
        QStringLiteral("11pm Tokyo"));
}

} // namespace
} // namespace tazel
