/*
 * Checks the calculator for everyday phrases: percentages, unit conversions, clock arithmetic and
 * time zones. Work is split in two steps: parse decides whether a text is such a phrase and
 * captures its parts, and evaluate computes the answer or throws an InlineActionError. The tests
 * keep the steps apart, since a text can be recognised and still fail to evaluate, as "5 km to
 * parsecs" does. A fixed moment and calendar keep the answers the same on every run.
 */
#include "TazelKit/Engine/LocalTools/EverydayCalculation.h"

#include "LocalToolsTesting.h"

namespace tazel {
namespace {

using testing::fixedCalendar;
using testing::fixedNow;
using testing::thrownError;
using Kind = EverydayCalculation::Kind;

// A text that parse rejects is recorded as a failure and gives an empty answer, so the loop goes
// on to the remaining rows.
QString answer(const QString& text) {
    const std::optional<EverydayCalculation> calculation = EverydayCalculation::parse(text);
    if (!calculation) {
        ADD_FAILURE() << "not recognised: " << text.toStdString();
        return {};
    }
    return calculation->evaluate(fixedNow(), *fixedCalendar());
}

// Expects parse to succeed and evaluate to throw. An unrecognised text is recorded separately and
// gives no error kind, so it cannot pass for a failure of evaluation.
std::optional<InlineActionError::Kind> failure(const QString& text) {
    const std::optional<EverydayCalculation> calculation = EverydayCalculation::parse(text);
    if (!calculation) {
        ADD_FAILURE() << "not recognised: " << text.toStdString();
        return std::nullopt;
    }
    return thrownError([&] { calculation->evaluate(fixedNow(), *fixedCalendar()); });
}

TEST(EverydayCalculation, RecognisesPhrasesInOrder) {
    // Parts are lower-cased and runs of blanks become one, but a number keeps the blank after it,
    // as in "15 ". A conversion is recognised when only km is a known unit, which leaves the
    // complaint about parsecs to evaluate; "3 apples to pears", with no unit at all, is no phrase.
    const struct {
        QString text;
        std::optional<Kind> kind;
        QStringList parts;
    } cases[] = {
        {QStringLiteral("15 % OF 80"), Kind::percent, {QStringLiteral("15 "), QStringLiteral("80")}},
        {QStringLiteral("3pm New York to London"),
         Kind::timezone,
         {QStringLiteral("3pm"), QStringLiteral("new york"), QStringLiteral("london")}},
        // The words resolve to no place, so the phrase is a unit conversion.
        {QStringLiteral("10 days to weeks"),
         Kind::conversion,
         {QStringLiteral("10 "), QStringLiteral("days"), QStringLiteral("weeks")}},
        {QStringLiteral("90 minutes after 3pm"),
         Kind::clock,
         {QStringLiteral("90 "), QStringLiteral("minutes"), QStringLiteral("after"), QStringLiteral("3pm")}},
        {QStringLiteral("  1 FL   OZ in ml\n"),
         Kind::conversion,
         {QStringLiteral("1 "), QStringLiteral("fl oz"), QStringLiteral("ml")}},
        {QStringLiteral("5 km to parsecs"),
         Kind::conversion,
         {QStringLiteral("5 "), QStringLiteral("km"), QStringLiteral("parsecs")}},
        {QStringLiteral("3 apples to pears"), std::nullopt, {}},
        {QStringLiteral("15% off 80"), std::nullopt, {}},
        {QStringLiteral("hello"), std::nullopt, {}},
        {QString(), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const std::optional<EverydayCalculation> calculation = EverydayCalculation::parse(c.text);
        // Has to stop the test on a mismatch, because the branch below dereferences c.kind
        // whenever a calculation exists.
        ASSERT_EQ(calculation.has_value(), c.kind.has_value()) << c.text.toStdString();
        if (calculation) {
            EXPECT_EQ(calculation->kind(), *c.kind) << c.text.toStdString();
            EXPECT_EQ(calculation->parts(), c.parts) << c.text.toStdString();
        }
    }
}

TEST(EverydayCalculation, Answers) {
    // The percent sign binds to the number just before it: 5+10% of 200 is 5 + 0.1 * 200 = 25, and
    // 200 / 4% of 2 is 200 / 0.04 * 2 = 10000. Conversions round to four decimals, except where
    // that would leave zero: 0.00004 keeps its digit, while 0.00005 rounds to 0.0001. Clock
    // answers keep the style of the input, so 23:30 plus 45 minutes is 00:15, and add a note when
    // the day changes. From PST to CET is 9 hours, which takes 3pm to midnight.
    const struct {
        QString text;
        QString answer;
    } cases[] = {
        {QStringLiteral("15% of 80"), QStringLiteral("12")},
        {QStringLiteral("(10+5)% of 200"), QStringLiteral("30")},
        {QStringLiteral("5+10% of 200"), QStringLiteral("25")},
        {QStringLiteral("200 / 4% of 2"), QStringLiteral("10000")},
        {QStringLiteral("5 km to miles"), QStringLiteral("3.1069 mi")},
        {QStringLiteral("1 mile in km"), QStringLiteral("1.6093 km")},
        {QStringLiteral("2*3 km to m"), QStringLiteral("6000 m")},
        {QStringLiteral("212 \u00B0f to \u00B0c"), QStringLiteral("100 \u00B0C")},
        {QStringLiteral("212 f to c"), QStringLiteral("100 \u00B0C")},
        {QStringLiteral("0 c to k"), QStringLiteral("273.15 K")},
        {QStringLiteral("0 k to f"), QStringLiteral("-459.67 \u00B0F")},
        {QStringLiteral("-40 celsius in fahrenheit"), QStringLiteral("-40 \u00B0F")},
        {QStringLiteral("7 days to weeks"), QStringLiteral("1 week")},
        {QStringLiteral("14 days to weeks"), QStringLiteral("2 weeks")},
        {QStringLiteral("-7 days to weeks"), QStringLiteral("-1 week")},
        {QStringLiteral("1 week to days"), QStringLiteral("7 days")},
        {QStringLiteral("16 tbsp to cups"), QStringLiteral("1 cup")},
        {QStringLiteral("90 min to hours"), QStringLiteral("1.5 hr")},
        {QStringLiteral("1 mg to kg"), QStringLiteral("0.000001 kg")},
        {QStringLiteral("1 oz to g"), QStringLiteral("28.3495 g")},
        {QStringLiteral("1 fluid ounces to ml"), QStringLiteral("29.5735 ml")},
        {QStringLiteral("0.00004 m to m"), QStringLiteral("0.00004 m")},
        {QStringLiteral("0.00005 m to m"), QStringLiteral("0.0001 m")},
        {QStringLiteral("90 minutes after 11pm"), QStringLiteral("12:30am (next day)")},
        {QStringLiteral("2 hours before 1am"), QStringLiteral("11pm (previous day)")},
        {QStringLiteral("3 days after 9am"), QStringLiteral("9am (3 days later)")},
        {QStringLiteral("2 days before 9:30am"), QStringLiteral("9:30am (2 days earlier)")},
        {QStringLiteral("0 minutes after 9am"), QStringLiteral("9am")},
        {QStringLiteral("366 days after 9am"), QStringLiteral("9am (366 days later)")},
        {QStringLiteral("45 mins after 23:30"), QStringLiteral("00:15 (next day)")},
        {QStringLiteral("1.5 hours after 2pm"), QStringLiteral("3:30pm")},
        {QStringLiteral("3pm pst to cet"), QStringLiteral("12am CET (next day)")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer(c.text), c.answer) << c.text.toStdString();
    }
}

TEST(EverydayCalculation, Failures) {
    // Temperatures below absolute zero are refused, so -300 c fails where -40 passes. Clock
    // amounts must come to whole minutes: 1.5 minutes fails, but 1.5 hours is 90 minutes and
    // works. The limit for days lies between 366 and 367. The two rows with an open bracket fix
    // the order of checks: with a readable time the bracket is reported, while with "9 o'clock"
    // the time is reported first.
    const struct {
        QString text;
        InlineActionError::Kind error;
    } cases[] = {
        {QStringLiteral("5 km to parsecs"), InlineActionError::incompatibleUnits},
        {QStringLiteral("5 km to kg"), InlineActionError::incompatibleUnits},
        {QStringLiteral("5 c to km"), InlineActionError::incompatibleUnits},
        {QStringLiteral("-300 c to f"), InlineActionError::invalidExpression},
        {QStringLiteral("-1 k to c"), InlineActionError::invalidExpression},
        {QStringLiteral("1..2 km to m"), InlineActionError::invalidExpression},
        {QStringLiteral("1/0% of 5"), InlineActionError::invalidExpression},
        {QStringLiteral("1.5 minutes after 9am"), InlineActionError::invalidTime},
        {QStringLiteral("367 days after 9am"), InlineActionError::invalidTime},
        {QStringLiteral("-5 minutes after 9am"), InlineActionError::invalidTime},
        {QStringLiteral("5 minutes after 25:00"), InlineActionError::invalidTime},
        {QStringLiteral("5 minutes after lunch"), InlineActionError::invalidTime},
        {QStringLiteral("(5 minutes after 9am"), InlineActionError::invalidExpression},
        {QStringLiteral("(5 minutes after 9 o'clock"), InlineActionError::invalidTime},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.text), c.error) << c.text.toStdString();
    }
}

TEST(EverydayCalculation, OversizedTextIsNoPhrase) {
    // The lead-in takes 7 bytes, so 1017 digits bring the text to exactly 1024, the longest that
    // is accepted. One more digit makes parse return nothing, even though the form is still that
    // of a percentage.
    const QString phrase = QStringLiteral("15% of ") + QString(1017, u'1');
    ASSERT_EQ(phrase.toUtf8().size(), 1024);
    EXPECT_TRUE(EverydayCalculation::parse(phrase));
    EXPECT_FALSE(EverydayCalculation::parse(phrase + u'1'));
}

TEST(EverydayCalculation, CapturesReadsGroupsOfAnyPattern) {
    // The pattern may match anywhere in the text, here at the second character. The result starts
    // with group 1, not the whole match, and a group that took no part yields an empty string, so
    // positions stay fixed.
    EXPECT_EQ(EverydayCalculation::captures(QStringLiteral("(a)|(b)"), QStringLiteral("xb")),
              (QStringList{QString(), QStringLiteral("b")}));
    // A pattern that does not compile gives the same empty result as one that finds nothing, so a
    // caller cannot tell the two apart.
    EXPECT_FALSE(EverydayCalculation::captures(QStringLiteral("(unclosed"), QStringLiteral("unclosed")));
    EXPECT_FALSE(EverydayCalculation::captures(QStringLiteral("z"), QStringLiteral("abc")));
}

} // namespace
} // namespace tazel

namespace tazel {
namespace {

TEST(EverydayCalculation, LongRunsOfBlanksAreReadInBoundedWork) {
    // Runs of blanks between number parts and unit words make the phrase patterns backtrack
    // heavily; such texts are no phrase, and reading them stays cheap.
    const QString blanks(300, u' ');
    // This text has 604 characters, well under the size limit, so it is the patterns that reject
    // it and not the length check. It lacks the word between the units and ends in a stray letter.
    EXPECT_FALSE(EverydayCalculation::parse(QStringLiteral("1") + blanks + QStringLiteral("km") + blanks +
                                            QStringLiteral("x")));
    EXPECT_FALSE(EverydayCalculation::parse(QStringLiteral("-(12/ 2-55- 1/2/") + QString(240, u' ') +
                                            QStringLiteral("2+1-5% of w- 0* 1 + 050/-.\u00FFEurope:Londo") +
                                            QString(30, u' ') + QStringLiteral("2+1")));
    // A real phrase with long blank runs is still read.
    const std::optional<EverydayCalculation> spaced = EverydayCalculation::parse(
        QStringLiteral("1") + blanks + QStringLiteral("km to") + blanks + QStringLiteral("m"));
    // Guards the dereference below. The phrase has the same long runs of blanks as the first text,
    // but with "to" in place, which shows that blanks alone do not cause a refusal.
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->kind(), EverydayCalculation::Kind::conversion);
}

} // namespace
} // namespace tazel
