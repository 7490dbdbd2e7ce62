#pragma once

#include <QString>

#include <optional>

namespace tazel {

// A time of day as people type it: 12-hour with am/pm ("2:30pm", "12am", "2 PM") or 24-hour with
// a colon ("14:30"). Answers are written back in the form the time was typed in.
struct ClockTime {
    int hour24 = 0;          // 0 to 23
    int minute = 0;          // 0 to 59
    bool twelveHour = false; // written with am or pm

    // Letter case and spaces do not matter; a bare number ("14") is no time, and neither are
    // words such as noon.
    static std::optional<ClockTime> parse(const QString& text);

    // "9am", "9:05am", "12am", "12:30pm" in 12-hour form; "09:05", "00:00" in 24-hour form.
    static QString format(int hour24, int minute, bool twelveHour);

    friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

} // namespace tazel
