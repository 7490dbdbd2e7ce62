/*
 * Checks how DateCalculation turns a typed phrase into a written date or a count of days or weeks.
 * The tests use a fixed moment and a calendar with a fixed zone, so the answers do not depend on
 * the day or machine they run on. Phrases go through evaluate, which either returns the formatted
 * answer or throws invalidDate; normalize and count are also tested directly. If the fixed moment
 * changes, nearly all expected dates and counts have to be worked out again.
 */
#include "TazelKit/Engine/LocalTools/DateCalculation.h"

#include "LocalToolsTesting.h"

namespace tazel {
namespace {

using testing::fixedCalendar;
using testing::fixedNow;
using testing::thrownError;

// Builds a new calendar for each call, which lives until the statement ends, so no calendar state
// carries over from one phrase to the next.
QString answer(const QString& phrase, const char* locale = "en_US") {
    return DateCalculation::evaluate(phrase, fixedNow(), *fixedCalendar(), icu::Locale(locale));
}

// Today is Monday 14 December 2026, in New York, English (United States), Gregorian.
TEST(DateCalculation, NamesDates) {
    // A bare weekday lies after today, so "monday" is the 21st, whereas "dec 14" may be today
    // itself and "dec 1", already past, moves to 2027. Chained offsets are worked out from the
    // right: tomorrow is the 15th, plus 3 days the 18th, minus a week the 11th, plus 2 days the
    // 13th. A month added to January 31 stops at the last day of February.
    const struct {
        const char* phrase;
        const char* answer;
    } cases[] = {
        {"tomorrow", "Tuesday, December 15, 2026"},
        {"what is tomorrow?", "Tuesday, December 15, 2026"},
        {"TODAY!!", "Monday, December 14, 2026"},
        {"  When's   yesterday ", "Sunday, December 13, 2026"},
        {"in 3 weeks", "Monday, January 4, 2027"},
        {"3 weeks from now", "Monday, January 4, 2027"},
        {"2 months ago", "Wednesday, October 14, 2026"},
        {"1 year from today", "Tuesday, December 14, 2027"},
        {"in 10000 days", "Friday, May 1, 2054"},
        {"2 days after 1 week before 3 days after tomorrow", "Sunday, December 13, 2026"},
        {"3 days from friday", "Monday, December 21, 2026"},
        {"friday", "Friday, December 18, 2026"},
        {"this friday", "Friday, December 18, 2026"},
        {"next friday", "Friday, December 18, 2026"},
        {"monday", "Monday, December 21, 2026"},
        {"last monday", "Monday, December 7, 2026"},
        {"last tuesday", "Tuesday, December 8, 2026"},
        {"fri", "Friday, December 18, 2026"},
        {"thu", "Thursday, December 17, 2026"},
        {"dec 25", "Friday, December 25, 2026"},
        {"12/25", "Friday, December 25, 2026"},
        {"december 25, 2026", "Friday, December 25, 2026"},
        {"25 dec", "Friday, December 25, 2026"},
        {"dec 14", "Monday, December 14, 2026"},
        {"dec 1", "Wednesday, December 1, 2027"},
        {"2025-12-25", "Thursday, December 25, 2025"},
        {"1 month after jan 31", "Sunday, February 28, 2027"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer(QString::fromUtf8(c.phrase)), QString::fromUtf8(c.answer)) << c.phrase;
    }
}

// A year of two digits takes the two-digit window (80 years back, 20 ahead); other years are read
// as written, whatever the pattern's count of year letters.
TEST(DateCalculation, TwoDigitYearsTakeTheTwoDigitWindow) {
    // With today in December 2026 the window reaches into December 2046, so 46 is read as 2046 and
    // 47 falls back to 1947.
    const struct {
        const char* phrase;
        const char* answer;
    } cases[] = {
        {"12/25/26", "Friday, December 25, 2026"},     {"12/25/99", "Saturday, December 25, 1999"},
        {"1/1/46", "Monday, January 1, 2046"},         {"1/1/47", "Wednesday, January 1, 1947"},
        {"dec 25 26", "Friday, December 25, 2026"},    {"25 december 27", "Saturday, December 25, 2027"},
        {"12/25/2026", "Friday, December 25, 2026"},   {"december 25, 2026", "Friday, December 25, 2026"},
        {"2025-12-25", "Thursday, December 25, 2025"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer(QString::fromUtf8(c.phrase)), QString::fromUtf8(c.answer)) << c.phrase;
    }
    EXPECT_EQ(answer(QStringLiteral("days until 12/25/26")), QStringLiteral("11 days"));
}

TEST(DateCalculation, CountsDaysAndWeeks) {
    // From the 14th to the 25th is 11 days, and 11 / 7 is shown as 1.6 weeks. A target on the
    // wrong side of today changes the wording rather than the sign: "13 days ago" or "11 days from
    // now". Between two dates the order does not matter. The past dates carry a year because
    // "12/1" alone would move to 2027.
    const struct {
        const char* phrase;
        const char* answer;
    } cases[] = {
        {"days until dec 25", "11 days"},
        {"weeks until dec 25", "1.6 weeks"},
        {"weeks until dec 28", "2 weeks"},
        {"weeks until dec 21", "1 week"},
        {"days until 12/1/2026", "13 days ago"},
        {"days since 12/1/2026", "13 days"},
        {"days since dec 25", "11 days from now"},
        {"days until today", "0 days"},
        {"weeks until today", "0 weeks"},
        {"week till tomorrow", "0.1 weeks"},
        {"day until tomorrow", "1 day"},
        {"days between 1/1/2026 and 12/25/2026", "358 days"},
        {"days between 12/25/2026 and 1/1/2026", "358 days"},
        {"days to new year", nullptr},
    };
    for (const auto& c : cases) {
        // A row without an answer expects the phrase to throw; the result of the call is ignored.
        if (c.answer == nullptr) {
            EXPECT_EQ(thrownError([&] { answer(QString::fromUtf8(c.phrase)); }),
                      InlineActionError::invalidDate)
                << c.phrase;
        } else {
            EXPECT_EQ(answer(QString::fromUtf8(c.phrase)), QString::fromUtf8(c.answer)) << c.phrase;
        }
    }
}

TEST(DateCalculation, UnreadablePhrasesFail) {
    // Several rows sit just past a limit accepted elsewhere: 10001 days against 10000, and four
    // chained offsets against three. February 30 is refused rather than rolled into March, and
    // text left over after a complete date spoils the phrase. The last row is 209 characters long,
    // while the 300 blanks in the check after the loop vanish before the length is measured.
    const QString refused[] = {
        QStringLiteral("in 10001 days"),
        QStringLiteral("1 day after 1 day after 1 day after 1 day after tomorrow"),
        QStringLiteral("tues"),
        QStringLiteral("th"),
        QStringLiteral("how many days until friday"),
        QStringLiteral(""),
        QStringLiteral("?!"),
        QStringLiteral("in 99999999999999999999 days"),
        QStringLiteral("feb 30"),
        QStringLiteral("dec 25 2026 and more"),
        QStringLiteral("in \u0663 days"), // an Arabic-Indic three
        QStringLiteral("tomorrow ") + QString(200, u'x'),
    };
    for (const QString& phrase : refused) {
        EXPECT_EQ(thrownError([&] { answer(phrase); }), InlineActionError::invalidDate)
            << phrase.toStdString();
    }
    // The 200-character limit applies to the normalised phrase.
    EXPECT_EQ(answer(QString(300, u' ') + QStringLiteral("tomorrow???")),
              QStringLiteral("Tuesday, December 15, 2026"));
}

TEST(DateCalculation, AnswersInTheRequestLocale) {
    EXPECT_EQ(answer(QStringLiteral("tomorrow"), "de_DE"), QStringLiteral("Dienstag, 15. Dezember 2026"));
    // The locale's own weekday names are read too.
    EXPECT_EQ(answer(QStringLiteral("freitag"), "de_DE"), QStringLiteral("Freitag, 18. Dezember 2026"));
    // Month names of the locale are read as well, and the day may stand first.
    EXPECT_EQ(answer(QStringLiteral("25 dezember"), "de_DE"), QStringLiteral("Freitag, 25. Dezember 2026"));
}

TEST(DateCalculation, TodayIsTheDateInTheCalendarZone) {
    // 19:30 UTC on Monday is already Tuesday in Tokyo.
    const std::unique_ptr<icu::Calendar> tokyo = fixedCalendar("Asia/Tokyo");
    // The locale stays en_US, so only the calendar's zone moves the date: 19:30 UTC is 04:30 the
    // next morning in Tokyo.
    EXPECT_EQ(DateCalculation::evaluate(QStringLiteral("today"), fixedNow(), *tokyo, icu::Locale("en_US")),
              QStringLiteral("Tuesday, December 15, 2026"));
}

TEST(DateCalculation, NormalizeAndCount) {
    // Lower-cases the text, turns runs of blanks and tabs into one blank, and strips the leading
    // question and the closing punctuation.
    EXPECT_EQ(DateCalculation::normalize(QStringLiteral("  What Day Is   Next\tFriday?!. ")),
              QStringLiteral("next friday"));
    // A question word with nothing after it is kept, so the result does not become empty.
    EXPECT_EQ(DateCalculation::normalize(QStringLiteral("whats")), QStringLiteral("whats"));
    EXPECT_EQ(DateCalculation::count(1, false), QStringLiteral("1 day"));
    EXPECT_EQ(DateCalculation::count(0, false), QStringLiteral("0 days"));
    // The first argument is a number of days even when the answer is in weeks: 7 gives 1 week, and
    // 1 gives 1 / 7, shown as 0.1 with the plural.
    EXPECT_EQ(DateCalculation::count(7, true), QStringLiteral("1 week"));
    EXPECT_EQ(DateCalculation::count(11, true), QStringLiteral("1.6 weeks"));
    EXPECT_EQ(DateCalculation::count(1, true), QStringLiteral("0.1 weeks"));
}

} // namespace
} // namespace tazel
