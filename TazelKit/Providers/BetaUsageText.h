#pragma once

#include <QLocale>
#include <QString>

namespace tazel::BetaUsageText {

// The renewal date of the allowance: the abbreviated month and the day of the month, in the
// order and wording of `locale`, in its calendar and in the time zone `timeZoneID` (the device's
// when empty), without year or time ("Mar 1" in English). `secondsSince1970` counts from
// 1970-01-01 00:00 UTC.
QString renewalDate(double secondsSince1970, const QLocale& locale, const QString& timeZoneID = {});

// A count written for `locale`, with its digit grouping ("1,988" in English).
QString count(qint64 value, const QLocale& locale);

} // namespace tazel::BetaUsageText
