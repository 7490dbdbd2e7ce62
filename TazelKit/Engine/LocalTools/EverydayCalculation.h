#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace tazel {

class Regex;

// A short English phrase that asks for an everyday calculation, answered on this machine:
//   percent     "15% of 80"                      -> "12"
//   conversion  "5 km to miles", "212 f to c"    -> "3.1069 mi", "100 °C"
//   clock       "90 minutes after 11pm"          -> "12:30am (next day)"
//   timezone    "3pm pst to cet"                 -> "12am CET (next day)"
// Number parts are arithmetic expressions ("2*3 km to m"). Phrases are matched trimmed and in
// lower case; texts over 1024 UTF-8 bytes are never a phrase.
class EverydayCalculation {
public:
    enum class Kind { percent, conversion, clock, timezone };

    // The phrase, or none when the text fits no pattern (or names no known unit).
    static std::optional<EverydayCalculation> parse(const QString& text);

    // The answer; throws InlineActionError (incompatibleUnits, invalidExpression, invalidTime,
    // unknownTimeZone). `now` and `calendar` serve time-zone conversions; the overload without
    // them uses the current date and calendar.
    QString evaluate(const QDateTime& now, const icu::Calendar& calendar) const;
    QString evaluate() const;

    Kind kind() const { return kind_; }
    // The captured texts, lower case: percent (percentage, base); conversion (quantity, source
    // unit, target unit, unit names with single blanks); clock (amount, unit word, direction,
    // time); timezone (time, source place, target place).
    const QStringList& parts() const { return parts_; }

    // Capture groups 1, 2, ... of the first match of `pattern` (no options) in `text`; a group
    // that took no part gives an empty string. None when nothing matches or the pattern does
    // not compile.
    static std::optional<QStringList> captures(const QString& pattern, const QString& text);
    static std::optional<QStringList> captures(const Regex& pattern, const QString& text);

    friend bool operator==(const EverydayCalculation&, const EverydayCalculation&) = default;

private:
    EverydayCalculation(Kind kind, QStringList parts) : kind_(kind), parts_(std::move(parts)) {}

    Kind kind_;
    QStringList parts_;
};

} // namespace tazel
