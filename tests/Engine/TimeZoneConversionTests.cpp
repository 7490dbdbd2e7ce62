/*
 * Follows a time question from the typed words to the finished answer. TimeZoneConversion::resolve
 * turns a typed place into a zone identifier and a label, and convert reads the time, resolves
 * both places and writes the time at the target with that label, plus a note when the date
 * differs. The tests of convert pass in a set moment and calendar, so the answers do not move with
 * the day of the run. They do rest on the time zone rules for those dates, summer time included.
 */
#include "TazelKit/Engine/LocalTools/TimeZoneConversion.h"

#include "LocalToolsTesting.h"

namespace tazel {
namespace {

using testing::fixedCalendar;
using testing::fixedNow;
using testing::thrownError;
using TimeZoneConversion::Place;

// The groups follow the order in which the sources are asked, and the first one that knows the
// words answers. Case, surplus blanks and a leading "the" do not matter: "  San   Francisco\n" and
// "The UK" both resolve. The label need not repeat what was typed, since "zulu" is shown as "UTC"
// and "rio" as "Rio de Janeiro".
TEST(TimeZoneConversion, ResolvesTypedPlaces) {
    const struct {
        QString typed;
        // Empty where resolve must find nothing.
        std::optional<Place> place;
    } cases[] = {
        // Aliases, with their labels from the short names, upper case or title case.
        {QStringLiteral("zulu"), Place{QStringLiteral("GMT"), QStringLiteral("UTC")}},
        {QStringLiteral("utc"), Place{QStringLiteral("GMT"), QStringLiteral("UTC")}},
        {QStringLiteral("GMT"), Place{QStringLiteral("GMT"), QStringLiteral("GMT")}},
        {QStringLiteral("dc"), Place{QStringLiteral("America/New_York"), QStringLiteral("Washington DC")}},
        {QStringLiteral("washington"),
         Place{QStringLiteral("America/New_York"), QStringLiteral("Washington")}},
        {QStringLiteral("la"), Place{QStringLiteral("America/Los_Angeles"), QStringLiteral("Los Angeles")}},
        {QStringLiteral("pst"), Place{QStringLiteral("America/Los_Angeles"), QStringLiteral("PST")}},
        {QStringLiteral("The UK"), Place{QStringLiteral("Europe/London"), QStringLiteral("UK")}},
        {QStringLiteral("the netherlands"),
         Place{QStringLiteral("Europe/Amsterdam"), QStringLiteral("Netherlands")}},
        {QStringLiteral("  San   Francisco\n"),
         Place{QStringLiteral("America/Los_Angeles"), QStringLiteral("San Francisco")}},
        {QStringLiteral("rio"), Place{QStringLiteral("America/Sao_Paulo"), QStringLiteral("Rio de Janeiro")}},
        {QStringLiteral("rio de janeiro"),
         Place{QStringLiteral("America/Sao_Paulo"), QStringLiteral("Rio de Janeiro")}},
        {QStringLiteral("buenos aires"),
         Place{QStringLiteral("America/Argentina/Buenos_Aires"), QStringLiteral("Buenos Aires")}},
        {QStringLiteral("kyiv"), Place{QStringLiteral("Europe/Kyiv"), QStringLiteral("Kyiv")}},
        // Zone identifiers, any case, blanks for underscores.
        {QStringLiteral("America/New_York"),
         Place{QStringLiteral("America/New_York"), QStringLiteral("New York")}},
        {QStringLiteral("america/new york"),
         Place{QStringLiteral("America/New_York"), QStringLiteral("New York")}},
        {QStringLiteral("america/nowhere"), std::nullopt},
        // The last part of the platform's identifiers.
        {QStringLiteral("london"), Place{QStringLiteral("Europe/London"), QStringLiteral("London")}},
        {QStringLiteral("paris"), Place{QStringLiteral("Europe/Paris"), QStringLiteral("Paris")}},
        {QStringLiteral("kolkata"), Place{QStringLiteral("Asia/Kolkata"), QStringLiteral("Kolkata")}},
        {QStringLiteral("port_of_spain"),
         Place{QStringLiteral("America/Port_of_Spain"), QStringLiteral("Port of Spain")}},
        // The abbreviation table, for names nothing else knows.
        {QStringLiteral("irst"), Place{QStringLiteral("Asia/Tehran"), QStringLiteral("IRST")}},
        {QStringLiteral("ast"), Place{QStringLiteral("America/Halifax"), QStringLiteral("AST")}},
        {QStringLiteral("acst"), Place{QStringLiteral("Australia/Adelaide"), QStringLiteral("ACST")}},
        {QStringLiteral("NPT"), Place{QStringLiteral("Asia/Kathmandu"), QStringLiteral("NPT")}},
        // Legacy identifiers are no cities.
        {QStringLiteral("est5edt"), std::nullopt},
        {QStringLiteral("xyz"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("the "), std::nullopt},
        {QString(41, u'a'), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Place> place = TimeZoneConversion::resolve(c.typed);
        // Presence is compared first, and the fields only when both sides hold a place. A missing
        // or surplus result is thus reported without reading an empty optional, and the loop goes
        // on to the next row.
        EXPECT_EQ(place.has_value(), c.place.has_value()) << c.typed.toStdString();
        if (place && c.place) {
            EXPECT_EQ(place->zoneIdentifier, c.place->zoneIdentifier) << c.typed.toStdString();
            EXPECT_EQ(place->label, c.place->label) << c.typed.toStdString();
        }
    }
}

// Each abbreviation of the last step, resolved on its own: neither the aliases nor the city index
// know them (those they know answer first: "pst" is an alias, "west" the city Australia/West), and
// each names the zone written here.
TEST(TimeZoneConversion, EachAbbreviationNamesItsZone) {
    const struct {
        const char* abbreviation;
        const char* zone;
    } cases[] = {
        {"ACDT", "Australia/Adelaide"}, {"ACST", "Australia/Adelaide"},
        {"ADT", "America/Halifax"},     {"ART", "America/Argentina/Buenos_Aires"},
        {"AST", "America/Halifax"},     {"BDT", "Asia/Dhaka"},
        {"BRST", "America/Sao_Paulo"},  {"CAT", "Africa/Maputo"},
        {"CLST", "America/Santiago"},   {"CLT", "America/Santiago"},
        {"COT", "America/Bogota"},      {"EAT", "Africa/Nairobi"},
        {"IDT", "Asia/Jerusalem"},      {"IRST", "Asia/Tehran"},
        {"MYT", "Asia/Kuala_Lumpur"},   {"NDT", "America/St_Johns"},
        {"NPT", "Asia/Kathmandu"},      {"NST", "America/St_Johns"},
        {"PET", "America/Lima"},        {"TRT", "Europe/Istanbul"},
        {"WIT", "Asia/Jayapura"},
    };
    // Gathers the abbreviations in table order for the comparison after the loop. That check
    // covers the complete list and its order, so an abbreviation added to the code needs a row
    // here at the matching position.
    QStringList expected;
    for (const auto& c : cases) {
        const QString abbreviation = QString::fromLatin1(c.abbreviation);
        expected << abbreviation;
        // Typed in lower case, while the label below must come back in capitals.
        const std::optional<Place> place = TimeZoneConversion::resolve(abbreviation.toLower());
        // ASSERT_TRUE leaves the test here, because the next lines would read through an empty
        // optional.
        ASSERT_TRUE(place) << c.abbreviation;
        EXPECT_EQ(place->zoneIdentifier, QString::fromLatin1(c.zone)) << c.abbreviation;
        EXPECT_EQ(place->label, abbreviation);
    }
    EXPECT_EQ(TimeZoneConversion::knownAbbreviations(), expected);
}

// The time is placed on the source's date, moved to the target zone, and the two dates decide the
// note. Take 9am in New York: five hours behind UTC in winter, that is 14:00 UTC, and Sydney at
// eleven hours ahead reads 1am on the following date, hence "(next day)". An abbreviation picks a
// zone, not a fixed offset: "pdt" and "pst" both lead to Los Angeles, so 12pm stays 12pm.
TEST(TimeZoneConversion, ConvertsOnTheSourceDate) {
    const struct {
        const char* time;
        const char* from;
        const char* to;
        // The form follows the typed time: "14:30" is answered in 24-hour style, "3pm" with am or
        // pm. Full hours in the latter style drop their minutes, so the answer is "12am" but also
        // "10:30pm".
        const char* answer;
    } cases[] = {
        {"3pm", "pst", "cet", "12am CET (next day)"},
        {"14:30", "london", "tokyo", "23:30 Tokyo"},
        {"9am", "new york", "sydney", "1am Sydney (next day)"}, // summer time in Sydney
        {"5pm", "utc", "ist", "10:30pm IST"},
        {"1am", "tokyo", "los angeles", "8am Los Angeles (previous day)"},
        {"1am", "tokyo", "la", "8am Los Angeles (previous day)"},
        {"12pm", "pdt", "pst", "12pm PST"},
        {"11:45pm", "kathmandu", "utc", "6pm UTC"},
    };
    // One calendar serves all rows, so a conversion must not leave it changed in a way that alters
    // the next answer.
    const std::unique_ptr<icu::Calendar> calendar = fixedCalendar();
    for (const auto& c : cases) {
        EXPECT_EQ(TimeZoneConversion::convert(QString::fromUtf8(c.time), QString::fromUtf8(c.from),
                                              QString::fromUtf8(c.to), fixedNow(), *calendar),
                  QString::fromUtf8(c.answer))
            << c.time << " " << c.from << " " << c.to;
    }
}

// The calendar is set to Tokyo on purpose: its date is a day ahead of the date in UTC, which is
// the source of the first conversion.
TEST(TimeZoneConversion, DateComesFromTheSourcePlace) {
    // 19:30 UTC on Monday: already Tuesday in Tokyo, so 1am Tokyo is Monday 16:00 UTC.
    const std::unique_ptr<icu::Calendar> calendar = fixedCalendar("Asia/Tokyo");
    // 1am UTC plus nine hours is 10am in Tokyo on the same date, so no day note may appear.
    EXPECT_EQ(TimeZoneConversion::convert(QStringLiteral("1am"), QStringLiteral("utc"),
                                          QStringLiteral("tokyo"), fixedNow(), *calendar),
              QStringLiteral("10am Tokyo"));
    // In July (London on summer time) the same words give another hour.
    const QDateTime july(QDate(2026, 7, 1), QTime(12, 0), QTimeZone::utc());
    // London is one hour ahead of UTC in July, which makes noon there 11:00 UTC. On a winter date
    // the same question would give 12pm.
    EXPECT_EQ(TimeZoneConversion::convert(QStringLiteral("12pm"), QStringLiteral("london"),
                                          QStringLiteral("utc"), july, *calendar),
              QStringLiteral("11am UTC"));
}

// With a bad time and two unknown places at once, the error must be the one about the time. The
// other two rows have a valid time and one unknown place each, so both the source and the target
// are shown to be checked.
TEST(TimeZoneConversion, TimeIsCheckedBeforePlaces) {
    const std::unique_ptr<icu::Calendar> calendar = fixedCalendar();
    // Returns the error that the conversion raised, so each expectation below fits on one line.
    const auto convert = [&](const char* time, const char* from, const char* to) {
        return thrownError([&] {
            TimeZoneConversion::convert(QString::fromUtf8(time), QString::fromUtf8(from),
                                        QString::fromUtf8(to), fixedNow(), *calendar);
        });
    };
    EXPECT_EQ(convert("25:00", "nowhere", "elsewhere"), InlineActionError::invalidTime);
    EXPECT_EQ(convert("3pm", "nowhere", "london"), InlineActionError::unknownTimeZone);
    EXPECT_EQ(convert("3pm", "london", "nowhere"), InlineActionError::unknownTimeZone);
}

// Small words such as "de" and "of" stay in lower case inside a name, and a run of blanks shrinks
// to one, unlike in the title case text transform, which keeps "hello,  world" as spaced.
TEST(TimeZoneConversion, TitleCaseAndDayDifference) {
    EXPECT_EQ(TimeZoneConversion::titleCased(QStringLiteral("rio de janeiro")),
              QStringLiteral("Rio de Janeiro"));
    EXPECT_EQ(TimeZoneConversion::titleCased(QStringLiteral("isle of  man")), QStringLiteral("Isle of Man"));
    using TimeZoneConversion::DateComponents;
    // The result is the second date minus the first, counted in calendar days, so crossing the end
    // of a year gives 1 and not a jump.
    EXPECT_EQ(TimeZoneConversion::dayDifference(DateComponents{2026, 12, 31}, DateComponents{2027, 1, 1}), 1);
    // Negative because the second date is earlier, and two days because 2024 has a February 29 in
    // between.
    EXPECT_EQ(TimeZoneConversion::dayDifference(DateComponents{2024, 3, 1}, DateComponents{2024, 2, 28}), -2);
    EXPECT_EQ(TimeZoneConversion::dayDifference(DateComponents{2026, 3, 8}, DateComponents{2026, 3, 8}), 0);
}

} // namespace
} // namespace tazel
