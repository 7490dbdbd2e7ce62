/*
 * Answers short English calculation phrases in two stages. parse() trims and lower-cases the text,
 * tries four patterns in a fixed order and keeps only the kind and the captured strings, without
 * doing any arithmetic. evaluate() later passes those strings to the code for that kind, which
 * reads them by position, so the group order of a pattern and the indexes used on its captures
 * must change together. A phrase can therefore parse and still make evaluate() throw.
 */
#include "TazelKit/Engine/LocalTools/EverydayCalculation.h"

#include "TazelKit/Engine/LocalTools/ClockTime.h"
#include "TazelKit/Engine/LocalTools/Decimal.h"
#include "TazelKit/Engine/LocalTools/InlineActionError.h"
#include "TazelKit/Engine/LocalTools/InlineCalculator.h"
#include "TazelKit/Engine/LocalTools/LocalCalendar.h"
#include "TazelKit/Engine/LocalTools/LocalText.h"
#include "TazelKit/Engine/LocalTools/TimeZoneConversion.h"
#include "TazelKit/Support/Regex.h"

#include <QHash>

#include <cmath>
#include <stdexcept>

namespace tazel {

namespace {

// Units convert only within one kind. Temperature scales also differ by an offset, so
// conversionResult treats them apart and never reads the factor of 1 in their rows.
enum class UnitKind { length, mass, volume, time, temperature };

struct Unit {
    UnitKind kind;
    Decimal factor; // the unit's size in metres, grams, millilitres or seconds
    QString symbol; // written after a converted value
};

// Maps each accepted spelling to its unit. Keys must be lower case with single blanks, because
// parse() brings unit names into that form before the lookup, and a spelling may occur only once,
// since insert() replaces an existing entry.
const QHash<QString, Unit>& units() {
    static const QHash<QString, Unit> table = [] {
        struct Row {
            UnitKind kind;
            const char16_t* symbol;
            const char16_t* factor;
            std::initializer_list<const char16_t*> names;
        };
        const std::initializer_list<Row> rows = {
            {UnitKind::length,
             u"mm",
             u"0.001",
             {u"mm", u"millimeter", u"millimeters", u"millimetre", u"millimetres"}},
            {UnitKind::length,
             u"cm",
             u"0.01",
             {u"cm", u"centimeter", u"centimeters", u"centimetre", u"centimetres"}},
            {UnitKind::length, u"m", u"1", {u"m", u"meter", u"meters", u"metre", u"metres"}},
            {UnitKind::length,
             u"km",
             u"1000",
             {u"km", u"kilometer", u"kilometers", u"kilometre", u"kilometres"}},
            {UnitKind::length, u"in", u"0.0254", {u"in", u"inch", u"inches"}},
            {UnitKind::length, u"ft", u"0.3048", {u"ft", u"foot", u"feet"}},
            {UnitKind::length, u"yd", u"0.9144", {u"yd", u"yard", u"yards"}},
            {UnitKind::length, u"mi", u"1609.344", {u"mi", u"mile", u"miles"}},
            {UnitKind::mass, u"mg", u"0.001", {u"mg", u"milligram", u"milligrams"}},
            {UnitKind::mass, u"g", u"1", {u"g", u"gram", u"grams"}},
            {UnitKind::mass, u"kg", u"1000", {u"kg", u"kilogram", u"kilograms"}},
            {UnitKind::mass, u"oz", u"28.349523125", {u"oz", u"ounce", u"ounces"}},
            {UnitKind::mass, u"lb", u"453.59237", {u"lb", u"lbs", u"pound", u"pounds"}},
            {UnitKind::volume,
             u"ml",
             u"1",
             {u"ml", u"milliliter", u"milliliters", u"millilitre", u"millilitres"}},
            {UnitKind::volume, u"l", u"1000", {u"l", u"liter", u"liters", u"litre", u"litres"}},
            {UnitKind::volume, u"tsp", u"4.92892159375", {u"tsp", u"teaspoon", u"teaspoons"}},
            {UnitKind::volume, u"tbsp", u"14.78676478125", {u"tbsp", u"tablespoon", u"tablespoons"}},
            {UnitKind::volume, u"fl oz", u"29.5735295625", {u"fl oz", u"fluid ounce", u"fluid ounces"}},
            {UnitKind::volume, u"cups", u"236.5882365", {u"cup", u"cups", u"us cup", u"us cups"}},
            {UnitKind::volume, u"pt", u"473.176473", {u"pt", u"pint", u"pints"}},
            {UnitKind::volume, u"qt", u"946.352946", {u"qt", u"quart", u"quarts"}},
            {UnitKind::volume, u"gal", u"3785.411784", {u"gal", u"gallon", u"gallons"}},
            {UnitKind::time, u"s", u"1", {u"s", u"sec", u"secs", u"second", u"seconds"}},
            {UnitKind::time, u"min", u"60", {u"min", u"mins", u"minute", u"minutes"}},
            {UnitKind::time, u"hr", u"3600", {u"h", u"hr", u"hrs", u"hour", u"hours"}},
            {UnitKind::time, u"days", u"86400", {u"day", u"days"}},
            {UnitKind::time, u"weeks", u"604800", {u"week", u"weeks"}},
            {UnitKind::temperature, u"\u00B0C", u"1", {u"c", u"\u00B0c", u"celsius"}},
            {UnitKind::temperature, u"\u00B0F", u"1", {u"f", u"\u00B0f", u"fahrenheit"}},
            {UnitKind::temperature, u"K", u"1", {u"k", u"kelvin"}},
        };
        QHash<QString, Unit> result;
        for (const Row& row : rows) {
            const std::optional<Decimal> factor = Decimal::fromString(QString::fromUtf16(row.factor));
            if (!factor) {
                throw std::logic_error("unreadable unit factor");
            }
            for (const char16_t* name : row.names) {
                result.insert(QString::fromUtf16(name),
                              Unit{row.kind, *factor, QString::fromUtf16(row.symbol)});
            }
        }
        return result;
    }();
    return table;
}

// The number parts: the characters of an arithmetic expression.
#define TAZEL_EXPRESSION "[0-9.+*/()\\s\u2212\u00D7\u00F7-]+"

// The hyphen stands last in the shared character class, where it is a literal and not a range.
const Regex& percentPattern() {
    static const Regex pattern(QStringLiteral("^(" TAZEL_EXPRESSION ")%\\s+of\\s+(" TAZEL_EXPRESSION ")$"),
                               Regex::None, LocalText::regexTimeLimit);
    return pattern;
}

// The source place is lazy and ends at the first "in" or "to" that lets the rest match. A phrase
// like "3 km to miles" has this shape too, so a match alone does not settle the kind.
const Regex& timezonePattern() {
    static const Regex pattern(QStringLiteral("^([0-9]{1,2}(?::[0-9]{2})?\\s*(?:am|pm)?)\\s+([a-z][a-z_/ "
                                              "]*?)\\s+(?:in|to)\\s+([a-z][a-z_/ ]*)$"),
                               Regex::None, LocalText::regexTimeLimit);
    return pattern;
}

// The last group takes any text; whether it is a time is decided in clockResult. The greedy first
// group also keeps the blank before the unit, so "90 minutes after 11pm" captures "90 " first.
const Regex& clockPattern() {
    static const Regex pattern(
        QStringLiteral("^(" TAZEL_EXPRESSION
                       ")\\s*(minutes?|mins?|hours?|hrs?|days?)\\s+(after|before)\\s+(.+)$"),
        Regex::None, LocalText::regexTimeLimit);
    return pattern;
}

// The lazy source unit lets "3 in to cm" read "in" as the unit and "to" as the separator. Blanks
// are allowed inside a unit for names such as "fl oz".
const Regex& conversionPattern() {
    static const Regex pattern(
        QStringLiteral("^(" TAZEL_EXPRESSION ")\\s*([a-z\u00B0 ]+?)\\s+(?:to|in)\\s+([a-z\u00B0 ]+)$"),
        Regex::None, LocalText::regexTimeLimit);
    return pattern;
}

#undef TAZEL_EXPRESSION

constexpr int minutesPerDay = 1440;
constexpr int maximumClockMinutes = 366 * minutesPerDay;

// Only for literals known to be readable, as the optional is dereferenced without a test.
Decimal readConstant(const char* text) {
    return *Decimal::fromString(QString::fromLatin1(text));
}

// A converted value with at most 4 decimal places; a tiny nonzero value keeps its digits.
QString formatted(const Decimal& value) {
    const Decimal rounded = value.rounded(4);
    // 0.00001 would round to 0, so it is written in full.
    return (rounded.isZero() && !value.isZero() ? value : rounded).toString();
}

QString conversionResult(const QStringList& parts) {
    const auto source = units().constFind(parts[1]);
    const auto target = units().constFind(parts[2]);
    // parse() lets a phrase through with one unknown unit, so both lookups are tested before
    // either iterator is read.
    if (source == units().constEnd() || target == units().constEnd() || source->kind != target->kind) {
        throw InlineActionError(InlineActionError::incompatibleUnits);
    }
    const Decimal value = InlineCalculator::decimalValue(parts[0]);
    using InlineCalculator::operate;
    Decimal result;
    if (source->kind != UnitKind::temperature) {
        // Goes through the base unit: 5 km is 5 * 1000 = 5000 m, and 5000 / 1609.344 rounds to
        // 3.1069 mi.
        result = operate(operate(value, source->factor, u'*'), target->factor, u'/');
    } else {
        static const Decimal absoluteZero = readConstant("-273.15");
        static const Decimal kelvinOffset = readConstant("273.15");
        static const Decimal fahrenheitScale = readConstant("1.8");
        // Celsius is the middle step between any two scales: 212 °F becomes (212 - 32) / 1.8 =
        // 100. The symbol tells the scale whichever spelling was typed.
        Decimal celsius = value;
        if (source->symbol == u"\u00B0F") {
            celsius = operate(operate(value, Decimal(32), u'-'), fahrenheitScale, u'/');
        } else if (source->symbol == u"K") {
            celsius = operate(value, kelvinOffset, u'-');
        }
        // Checked in Celsius so that one limit serves all three scales; exactly 0 K gives -273.15
        // and passes.
        if (celsius < absoluteZero) {
            throw InlineActionError(InlineActionError::invalidExpression);
        }
        result = celsius;
        if (target->symbol == u"\u00B0F") {
            result = operate(operate(celsius, fahrenheitScale, u'*'), Decimal(32), u'+');
        } else if (target->symbol == u"K") {
            result = operate(celsius, kelvinOffset, u'+');
        }
    }
    QString symbol = target->symbol;
    // These symbols are plurals that lose their last letter for one: 24 hr to days is 24 * 3600 /
    // 86400 = 1, written "1 day".
    if ((result == Decimal(1) || result == Decimal(-1)) &&
        (symbol == u"cups" || symbol == u"days" || symbol == u"weeks")) {
        symbol.chop(1);
    }
    return formatted(result) + u' ' + symbol;
}

QString clockResult(const QString& quantity, const QString& unit, const QString& direction,
                    const QString& time) {
    const std::optional<ClockTime> clock = ClockTime::parse(time);
    if (!clock) {
        throw InlineActionError(InlineActionError::invalidTime);
    }
    const Decimal amount = InlineCalculator::decimalValue(quantity);
    const int perUnit = unit.startsWith(u'd') ? minutesPerDay : unit.startsWith(u'h') ? 60 : 1;
    const Decimal minutes = InlineCalculator::operate(amount, Decimal(perUnit), u'*');
    // Only whole minutes from 0 to 527040 pass: 1.5 hours is 90 and fits, 0.5 minutes does not.
    // The sign comes from the direction word alone, and the bound keeps the value exact as a
    // double.
    if (minutes < Decimal() || minutes > Decimal(maximumClockMinutes) || !(minutes == minutes.rounded(0))) {
        throw InlineActionError(InlineActionError::invalidTime);
    }
    const auto offset = static_cast<long long>(minutes.toDouble()) * (direction == u"before" ? -1 : 1);
    const long long total = clock->hour24 * 60LL + clock->minute + offset;
    // floor is needed for totals before midnight, where integer division would truncate to 0. Two
    // hours before 1am gives 60 - 120 = -60, a shift of -1 and minute -60 + 1440 = 1380, which is
    // 23:00.
    const auto dayShift = static_cast<long long>(std::floor(static_cast<double>(total) / minutesPerDay));
    const long long minuteOfDay = total - dayShift * minutesPerDay;

    QString text = ClockTime::format(static_cast<int>(minuteOfDay / 60), static_cast<int>(minuteOfDay % 60),
                                     clock->twelveHour);
    if (dayShift == 1) {
        text += QStringLiteral(" (next day)");
    } else if (dayShift == -1) {
        text += QStringLiteral(" (previous day)");
    } else if (dayShift != 0) {
        text += QStringLiteral(" (%1 days %2)")
                    .arg(std::llabs(dayShift))
                    .arg(dayShift > 0 ? QStringLiteral("later") : QStringLiteral("earlier"));
    }
    return text;
}

} // namespace

std::optional<EverydayCalculation> EverydayCalculation::parse(const QString& text) {
    // Measured before trimming and before any pattern runs, so surrounding white space counts
    // toward the limit.
    if (LocalText::exceedsUtf8Bytes(text, InlineCalculator::maximumExpressionBytes)) {
        return std::nullopt;
    }
    const QString phrase = LocalText::lowercased(text.trimmed());

    if (std::optional<QStringList> parts = captures(percentPattern(), phrase)) {
        return EverydayCalculation(Kind::percent, std::move(*parts));
    }
    if (std::optional<QStringList> parts = captures(timezonePattern(), phrase)) {
        // Unless the time and both places are recognized, the phrase goes on to the later
        // patterns, which is how a conversion of the same shape reaches the unit table.
        if (ClockTime::parse(parts->at(0)) && TimeZoneConversion::resolve(parts->at(1)) &&
            TimeZoneConversion::resolve(parts->at(2))) {
            return EverydayCalculation(Kind::timezone, std::move(*parts));
        }
    }
    if (std::optional<QStringList> parts = captures(clockPattern(), phrase)) {
        return EverydayCalculation(Kind::clock, std::move(*parts));
    }
    if (std::optional<QStringList> parts = captures(conversionPattern(), phrase)) {
        (*parts)[1] = LocalText::collapsedWhiteSpace(parts->at(1));
        (*parts)[2] = LocalText::collapsedWhiteSpace(parts->at(2));
        // One known unit is enough, so "5 km to bananas" is accepted and evaluate() reports
        // incompatibleUnits; with two unknown units the text is not taken as a calculation.
        if (units().contains(parts->at(1)) || units().contains(parts->at(2))) {
            return EverydayCalculation(Kind::conversion, std::move(*parts));
        }
    }
    return std::nullopt;
}

QString EverydayCalculation::evaluate(const QDateTime& now, const icu::Calendar& calendar) const {
    switch (kind_) {
    case Kind::percent:
        // "15% of 80" is evaluated as the single expression "15% * 80". Unlike a conversion, the
        // result is not rounded to 4 places here.
        return InlineCalculator::decimalValue(parts_[0] + QStringLiteral("% * ") + parts_[1]).toString();
    case Kind::conversion:
        return conversionResult(parts_);
    case Kind::clock:
        return clockResult(parts_[0], parts_[1], parts_[2], parts_[3]);
    case Kind::timezone:
        return TimeZoneConversion::convert(parts_[0], parts_[1], parts_[2], now, calendar);
    }
    throw InlineActionError(InlineActionError::invalidExpression);
}

QString EverydayCalculation::evaluate() const {
    return evaluate(QDateTime::currentDateTimeUtc(), *LocalCalendar::current());
}

std::optional<QStringList> EverydayCalculation::captures(const QString& pattern, const QString& text) {
    try {
        // Compiles on every call; parse() uses the other overload with its static patterns
        // instead.
        const Regex compiled(pattern);
        return captures(compiled, text);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::optional<QStringList> EverydayCalculation::captures(const Regex& pattern, const QString& text) {
    const std::optional<RegexMatch> match = pattern.firstMatch(text);
    if (!match) {
        return std::nullopt;
    }
    QStringList groups;
    // Group 0 is the whole match and is skipped, so group n lands at index n - 1.
    for (std::size_t group = 1; group < match->groups.size(); ++group) {
        groups.append(match->captured(text, group));
    }
    return groups;
}

} // namespace tazel
