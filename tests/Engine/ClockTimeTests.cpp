/*
 * Checks both directions between typed times and clock values: parsing text into an hour from 0 to
 * 23, a minute and a flag for the am/pm form, and writing those three back as text. The flag lets
 * a result be shown in the style the user typed.
 */
#include "TazelKit/Engine/LocalTools/ClockTime.h"

#include "LocalToolsTesting.h"

namespace tazel {
namespace {

// In the am/pm form the hour must be 1 to 12: 2pm becomes 2 + 12 = 14, 12am becomes 0 and 12pm
// stays 12. Without a suffix the minutes are required, so "14" is refused, and they take two
// digits, so "9:5" is refused too.
TEST(ClockTime, ParsesTypedTimes) {
    const struct {
        QString text;
        std::optional<ClockTime> time;
    } cases[] = {
        {QStringLiteral("2:30pm"), ClockTime{14, 30, true}},
        {QStringLiteral("2:30 PM"), ClockTime{14, 30, true}},
        {QStringLiteral("  2:30pm  "), ClockTime{14, 30, true}},
        {QStringLiteral("14:30"), ClockTime{14, 30, false}},
        {QStringLiteral("2pm"), ClockTime{14, 0, true}},
        {QStringLiteral("12am"), ClockTime{0, 0, true}},
        {QStringLiteral("12pm"), ClockTime{12, 0, true}},
        {QStringLiteral("12:59AM"), ClockTime{0, 59, true}},
        {QStringLiteral("0:00"), ClockTime{0, 0, false}},
        {QStringLiteral("23:59"), ClockTime{23, 59, false}},
        {QStringLiteral("09:05"), ClockTime{9, 5, false}},
        {QStringLiteral("14"), std::nullopt},
        {QStringLiteral("0am"), std::nullopt},
        {QStringLiteral("13pm"), std::nullopt},
        {QStringLiteral("24:00"), std::nullopt},
        {QStringLiteral("9:60"), std::nullopt},
        {QStringLiteral("9:5"), std::nullopt},
        {QStringLiteral("noon"), std::nullopt},
        {QStringLiteral("123:00"), std::nullopt},
        {QStringLiteral("2:30p"), std::nullopt},
        {QStringLiteral("\u0662pm"), std::nullopt}, // an Arabic-Indic two
        {QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClockTime::parse(c.text), c.time) << c.text.toStdString();
    }
}

// The am/pm form drops zero minutes and does not pad the hour, so 13:00 gives "1pm". The 24-hour
// form keeps both at two digits, so midnight gives "00:00".
TEST(ClockTime, FormatsInTheTypedForm) {
    const struct {
        int hour;
        int minute;
        bool twelveHour;
        const char* text;
    } cases[] = {
        {0, 0, true, "12am"},      {0, 0, false, "00:00"},   {9, 5, true, "9:05am"},
        {9, 5, false, "09:05"},    {12, 0, true, "12pm"},    {12, 30, true, "12:30pm"},
        {23, 59, true, "11:59pm"}, {23, 59, false, "23:59"}, {13, 0, true, "1pm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClockTime::format(c.hour, c.minute, c.twelveHour), QString::fromLatin1(c.text));
    }
}

} // namespace
} // namespace tazel
