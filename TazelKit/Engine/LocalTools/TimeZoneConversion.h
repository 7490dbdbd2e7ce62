#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

// Turns a place as typed (a city, country, US state, zone abbreviation or zone identifier) into
// a time zone and a display label, and converts a clock time from one place to another.
// Lookup order: the built-in aliases, a zone identifier ("america/new york"), the last part of
// the platform's zone identifiers ("london"), then the abbreviation table ("irst").
namespace tazel::TimeZoneConversion {

struct Place {
    QString zoneIdentifier; // a time-zone database identifier the platform knows
    QString label;          // the name shown after a converted time

    friend bool operator==(const Place&, const Place&) = default;
};

// A calendar date: year (the calendar's extended year), month 1 to 12 (or 13), day.
struct DateComponents {
    int year = 0;
    int month = 0;
    int day = 0;
};

inline constexpr qsizetype maximumPlaceLength = 40;

// The place a name stands for, or none (an empty name, one over 40 characters, an unknown one).
std::optional<Place> resolve(const QString& text);

// "3pm" from "pst" to "cet" on `now`'s date at the source gives "12am CET (next day)".
// Throws InlineActionError::invalidTime for an unreadable time (checked first) and
// unknownTimeZone for a place that resolves to nothing.
QString convert(const QString& time, const QString& from, const QString& to, const QDateTime& now,
                const icu::Calendar& calendar);

// Words joined by one space, each capitalised except "de" and "of" ("Rio de Janeiro").
QString titleCased(const QString& text);

// Whole days from one calendar date to another, counted as dates (daylight-saving time plays
// no part).
int dayDifference(const DateComponents& from, const DateComponents& to);

// The zone abbreviations that the last lookup step knows, upper case, with their identifiers.
QStringList knownAbbreviations();

} // namespace tazel::TimeZoneConversion
