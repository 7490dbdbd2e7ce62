#pragma once

#include <QDateTime>
#include <QString>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <optional>

// Answers the date command on this machine: "tomorrow", "next friday", "in 3 weeks",
// "3 days after dec 24", "days until dec 25", "weeks between 1/1/2026 and 12/25/2026". The
// answer is a date in the full date style of the request's locale, or a count of days or weeks.
// Phrases are read normalised: lower case, single blanks, no trailing "?", "." or "!", no leading
// question words ("what is", "when's", ...). Arithmetic is calendar arithmetic on the starts of
// days in the calendar's zone. Dates are ICU dates (milliseconds since 1970).
namespace tazel::DateCalculation {

// The largest count of an offset ("in 10000 days").
inline constexpr int maximumOffset = 10000;
// The longest normalised phrase, in characters.
inline constexpr int maximumPhraseLength = 200;
// The deepest chain of "after / before / from" phrases.
inline constexpr int maximumDepth = 3;

// The answer; throws InlineActionError::invalidDate for a phrase it cannot read.
QString evaluate(const QString& text, const QDateTime& now, const icu::Calendar& calendar,
                 const icu::Locale& locale);

// The date a phrase names relative to `today` (a start of day); `depth` counts the nested
// "after / before / from" phrases. `calendar` carries the locale whose names are read too.
std::optional<UDate> date(const QString& text, UDate today, const icu::Calendar& calendar, int depth);

// `from` moved by `count` days, weeks, months or years in the direction of `sign` (+1 or -1).
std::optional<UDate> offset(const QString& count, const QString& unit, UDate from, int sign,
                            const icu::Calendar& calendar);

// The first such weekday after `today` (1 to 7 days ahead), or with "last" the one before it.
std::optional<UDate> weekdayDate(int weekday, const QString& modifier, UDate today,
                                 const icu::Calendar& calendar);

// 1 (Sunday) to 7 for an English weekday name, a name of the calendar's locale, or a three-letter
// English abbreviation.
std::optional<int> weekdayNumber(const QString& name, const icu::Calendar& calendar);

// An explicit date ("dec 25", "12/25/2026", "2025-12-25"); without a year, its next occurrence.
std::optional<UDate> absolute(const QString& text, UDate today, const icu::Calendar& calendar);

QString normalize(const QString& text);

// "1 day", "12 days"; in weeks "1 week", "2 weeks", "1.6 weeks".
QString count(int days, bool weeks);

} // namespace tazel::DateCalculation
