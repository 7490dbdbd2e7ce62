/*
 * Reads a typed time of day into 24-hour fields and writes such fields back in either form.
 */
#include "TazelKit/Engine/LocalTools/ClockTime.h"

#include "TazelKit/Engine/LocalTools/LocalText.h"
#include "TazelKit/Support/Regex.h"

namespace tazel {

std::optional<ClockTime> ClockTime::parse(const QString& text) {
    static const Regex pattern(QStringLiteral("^([0-9]{1,2})(?::([0-9]{2}))?(am|pm)?$"));
    // Without its spaces "2 : 30 PM" becomes "2:30pm", so the pattern need not allow for them.
    const QString compact = LocalText::lowercased(text).remove(u' ');
    const std::optional<RegexMatch> match = pattern.firstMatch(compact);
    if (!match) {
        return std::nullopt;
    }
    const int hour = match->captured(compact, 1).toInt();
    const QString minutes = match->captured(compact, 2);
    const int minute = minutes.isEmpty() ? 0 : minutes.toInt();
    // The pattern admits two digits, so "2:75" gets this far.
    if (minute > 59) {
        return std::nullopt;
    }
    const QString half = match->captured(compact, 3);
    if (half.isEmpty()) {
        if (minutes.isEmpty() || hour > 23) {
            return std::nullopt;
        }
        return ClockTime{hour, minute, false};
    }
    if (hour < 1 || hour > 12) {
        return std::nullopt;
    }
    // The remainder turns 12 into 0: "12am" gives hour 0, "12pm" 12 and "2pm" 14.
    return ClockTime{hour % 12 + (half == u"pm" ? 12 : 0), minute, true};
}

QString ClockTime::format(int hour24, int minute, bool twelveHour) {
    if (!twelveHour) {
        return QStringLiteral("%1:%2").arg(hour24, 2, 10, QChar(u'0')).arg(minute, 2, 10, QChar(u'0'));
    }
    // Hours 0 and 12 are both written as 12, so 0 gives "12am" and 13 gives "1pm". Zero minutes
    // are left out in this form.
    const int hour = hour24 % 12 == 0 ? 12 : hour24 % 12;
    QString text = QString::number(hour);
    if (minute != 0) {
        text += QStringLiteral(":%1").arg(minute, 2, 10, QChar(u'0'));
    }
    return text + (hour24 < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

} // namespace tazel
