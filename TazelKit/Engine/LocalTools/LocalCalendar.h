#pragma once

#include <QDateTime>

#include <unicode/calendar.h>

#include <memory>

// The calendar and clock that the local tools compute with. Callers pass both in, so that tests
// fix "now", the calendar, its time zone and its locale.
namespace tazel::LocalCalendar {

// The user's calendar: the default locale's calendar system in the default time zone.
std::unique_ptr<icu::Calendar> current();

// A copy of `calendar` (its zone and its settings).
std::unique_ptr<icu::Calendar> copy(const icu::Calendar& calendar);

UDate toUDate(const QDateTime& time);

// The start of the day that `time` falls on, in the calendar's zone.
UDate startOfDay(const icu::Calendar& calendar, UDate time);

} // namespace tazel::LocalCalendar
