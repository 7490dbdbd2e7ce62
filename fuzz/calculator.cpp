// Feeds arbitrary text to the calculators: arithmetic, percentages, unit conversions, clock
// arithmetic and time-zone conversions. Every input must give an answer or an InlineActionError.
#include "TazelKit/Engine/LocalTools/EverydayCalculation.h"
#include "TazelKit/Engine/LocalTools/InlineActionError.h"
#include "TazelKit/Engine/LocalTools/InlineCalculator.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<icu::Calendar> calendar = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::Calendar>(icu::Calendar::createInstance(
            icu::TimeZone::createTimeZone("America/New_York"), icu::Locale("en_US"), status));
    }();
    static const QDateTime now(QDate(2026, 12, 14), QTime(19, 30), QTimeZone::utc());

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QString answer = tazel::InlineCalculator::evaluate(text, now, *calendar);
        if (answer.isEmpty()) {
            __builtin_trap(); // an answer is never empty
        }
    } catch (const tazel::InlineActionError&) {
    }
    try {
        (void)tazel::InlineCalculator::decimalValue(text);
    } catch (const tazel::InlineActionError&) {
    }
    return 0;
}
