#pragma once

#include "TazelKit/Engine/LocalTools/InlineActionError.h"

#include "tests/Common/QtPrinters.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <functional>
#include <memory>
#include <optional>

namespace tazel::testing {

// A Gregorian calendar with an explicit zone and locale, so results never depend on the machine.
inline std::unique_ptr<icu::Calendar> fixedCalendar(const char* zone = "America/New_York",
                                                    const char* locale = "en_US@calendar=gregorian") {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), icu::Locale(locale), status));
    EXPECT_TRUE(U_SUCCESS(status));
    return calendar;
}

// Monday 14 December 2026, in the afternoon in New York (19:30 UTC).
inline QDateTime fixedNow() {
    return QDateTime(QDate(2026, 12, 14), QTime(19, 30), QTimeZone::utc());
}

// The error kind that `body` throws, or none when it returns.
inline std::optional<InlineActionError::Kind> thrownError(const std::function<void()>& body) {
    try {
        body();
    } catch (const InlineActionError& error) {
        return error.kind();
    }
    return std::nullopt;
}

} // namespace tazel::testing
