/*
 * Wraps the few ICU calendar operations the local tools need. Calendars are handed out as owned
 * pointers, and day arithmetic works on a clone, so the caller's calendar keeps its time.
 */
#include "TazelKit/Engine/LocalTools/LocalCalendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace tazel::LocalCalendar {

std::unique_ptr<icu::Calendar> current() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_SUCCESS(status) && calendar) {
        return calendar;
    }
    // ICU calls do nothing while `status` holds an error, so it is cleared before the GMT fallback
    // is built.
    status = U_ZERO_ERROR;
    return std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), status);
}

std::unique_ptr<icu::Calendar> copy(const icu::Calendar& calendar) {
    return std::unique_ptr<icu::Calendar>(calendar.clone());
}

UDate toUDate(const QDateTime& time) {
    return static_cast<UDate>(time.toMSecsSinceEpoch());
}

UDate startOfDay(const icu::Calendar& calendar, UDate time) {
    const std::unique_ptr<icu::Calendar> day = copy(calendar);
    UErrorCode status = U_ZERO_ERROR;
    day->setTime(time, status);
    day->set(UCAL_HOUR_OF_DAY, 0);
    day->set(UCAL_MINUTE, 0);
    day->set(UCAL_SECOND, 0);
    day->set(UCAL_MILLISECOND, 0);
    // The fields set above are resolved into an instant only here; on failure the caller gets
    // `time` back unchanged.
    const UDate start = day->getTime(status);
    return U_SUCCESS(status) ? start : time;
}

} // namespace tazel::LocalCalendar
