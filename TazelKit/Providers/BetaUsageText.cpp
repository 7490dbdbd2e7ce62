/*
 * Writes the dates and counts of the allowance texts for a given locale, dates through ICU and
 * counts through QLocale. If ICU fails while the date format is set up, the date is an empty text,
 * not an error.
 */
#include "TazelKit/Providers/BetaUsageText.h"

#include "TazelKit/Engine/LocalTools/LocalText.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

namespace tazel::BetaUsageText {

QString renewalDate(double secondsSince1970, const QLocale& locale, const QString& timeZoneID) {
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_FAILURE(status) || !generator) {
        return {};
    }
    // "MMMd" names the wanted fields, not their order; the generator makes the locale's pattern
    // from it, day first in British English.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"MMMd"), status);
    if (U_FAILURE(status)) {
        return {};
    }
    icu::SimpleDateFormat formatter(pattern, icuLocale, status);
    if (U_FAILURE(status)) {
        return {};
    }
    if (!timeZoneID.isEmpty()) {
        // The formatter takes ownership of the zone, so it is not deleted here.
        formatter.adoptTimeZone(icu::TimeZone::createTimeZone(LocalText::toIcu(timeZoneID)));
    }
    // ICU counts milliseconds; values beyond its calendar's range format as its limits.
    const double milliseconds = std::isfinite(secondsSince1970) ? secondsSince1970 * 1000.0 : 0.0;
    icu::UnicodeString text;
    // For example, 1772323200 seconds gives "Mar 1" in UTC but "Feb 28" in New York. A value that
    // is not finite was replaced by 0, the start of 1970.
    formatter.format(static_cast<UDate>(milliseconds), text);
    return LocalText::fromIcu(text);
}

QString count(qint64 value, const QLocale& locale) {
    QLocale grouped = locale;
    // Clears only the flag that suppresses grouping, on a copy, so the locale's other number
    // options still apply.
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(value);
}

} // namespace tazel::BetaUsageText
