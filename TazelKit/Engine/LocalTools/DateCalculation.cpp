/*
 * Answers short English phrases about dates with either a count of days or weeks or a written-out
 * date. `evaluate` normalises the phrase, fixes today as a start of day, tries the two counting
 * forms and otherwise resolves the phrase to one day. That resolution tries fixed words, counted
 * offsets, weekday names and finally written dates, and calls itself for the base of phrases such
 * as "2 days after friday". Helpers return no value when they cannot read their part, and
 * `evaluate` turns that into an exception. Arithmetic runs on calendar copies, because ICU
 * calendars change as they compute.
 */
#include "TazelKit/Engine/LocalTools/DateCalculation.h"

#include "TazelKit/Engine/LocalTools/InlineActionError.h"
#include "TazelKit/Engine/LocalTools/LocalCalendar.h"
#include "TazelKit/Engine/LocalTools/LocalText.h"
#include "TazelKit/Support/Regex.h"

#include <QStringList>

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>

#include <array>
#include <cmath>
#include <memory>

namespace tazel::DateCalculation {

namespace {

[[noreturn]] void fail() {
    throw InlineActionError(InlineActionError::invalidDate);
}

// Sunday comes first so that index plus 1 is ICU's weekday number.
const std::array<QString, 7>& englishWeekdays() {
    static const std::array<QString, 7> names = {QStringLiteral("sunday"),   QStringLiteral("monday"),
                                                 QStringLiteral("tuesday"),  QStringLiteral("wednesday"),
                                                 QStringLiteral("thursday"), QStringLiteral("friday"),
                                                 QStringLiteral("saturday")};
    return names;
}

struct AbsoluteFormat {
    const char16_t* pattern;
    bool hasYear;
};

// Tried from top to bottom, and the first format that reads the whole text wins. Numbers separated
// by slashes are month first: "3/4/2026" is 4 March. Where `hasYear` is false, a day already past
// moves to the next year.
constexpr std::array<AbsoluteFormat, 14> absoluteFormats = {{
    {u"yyyy-MM-dd", true},
    {u"M/d/yyyy", true},
    {u"M/d/yy", true},
    {u"M/d", false},
    {u"MMM d yyyy", true},
    {u"MMMM d yyyy", true},
    {u"MMM d, yyyy", true},
    {u"MMMM d, yyyy", true},
    {u"d MMM yyyy", true},
    {u"d MMMM yyyy", true},
    {u"MMM d", false},
    {u"MMMM d", false},
    {u"d MMM", false},
    {u"d MMMM", false},
}};

const Regex& questionPrefix() {
    // The white space at the end is required, so a phrase that is only "when is" keeps its words.
    static const Regex pattern(
        QStringLiteral("^(?:what is|what's|whats|when is|when's|whens|what day is|what date is)\\s+"));
    return pattern;
}

// The phrase grammar's patterns, matched against normalised phrases of at most 200 characters.
enum Rule { untilOrSince, between, inCount, countFromNow, countAgo, countRelative, weekdayName, ruleCount };

// Compiled once, on first use. The enumerator is the index into the array, so the patterns must
// stand in the order of `Rule`.
const Regex& rule(Rule which) {
    static const std::array<Regex, ruleCount> rules = [] {
        const auto make = [](const char* pattern) {
            return Regex(QString::fromLatin1(pattern), Regex::None, LocalText::regexTimeLimit);
        };
        return std::array<Regex, ruleCount>{
            make("^(days?|weeks?)\\s+(until|till|to|since|from)\\s+(.+)$"),
            make("^(days?|weeks?)\\s+between\\s+(.+?)\\s+and\\s+(.+)$"),
            make("^in\\s+(\\d+)\\s+(day|week|month|year)s?$"),
            make("^(\\d+)\\s+(day|week|month|year)s?\\s+from\\s+(?:now|today)$"),
            make("^(\\d+)\\s+(day|week|month|year)s?\\s+ago$"),
            make("^(\\d+)\\s+(day|week|month|year)s?\\s+(after|before|from)\\s+(.+)$"),
            make("^(?:(this|next|last)\\s+)?([a-z]+)$"),
        };
    }();
    return rules[which];
}

// The whole match is left out, so the pattern's group 1 is at index 0 of the result.
std::optional<QStringList> captures(Rule which, const QString& text) {
    const std::optional<RegexMatch> match = rule(which).firstMatch(text);
    if (!match) {
        return std::nullopt;
    }
    QStringList groups;
    for (std::size_t group = 1; group < match->groups.size(); ++group) {
        groups.append(match->captured(text, group));
    }
    return groups;
}

// Adds to the date field instead of adding multiples of 24 hours, which keeps the local time of
// day when a clock change makes a day 23 or 25 hours long.
std::optional<UDate> addingDays(UDate from, int days, const icu::Calendar& calendar) {
    const std::unique_ptr<icu::Calendar> work = LocalCalendar::copy(calendar);
    UErrorCode status = U_ZERO_ERROR;
    work->setTime(from, status);
    work->add(UCAL_DATE, days, status);
    const UDate result = work->getTime(status);
    return U_SUCCESS(status) ? std::optional<UDate>(result) : std::nullopt;
}

// Whole days from one start of day to another.
int daysBetween(UDate from, UDate to, const icu::Calendar& calendar) {
    // `fieldDifference` moves the calendar towards the target, hence the copy. The result is
    // negative when `to` lies before `from`.
    const std::unique_ptr<icu::Calendar> work = LocalCalendar::copy(calendar);
    UErrorCode status = U_ZERO_ERROR;
    work->setTime(from, status);
    const int32_t days = work->fieldDifference(to, UCAL_DATE, status);
    return U_SUCCESS(status) ? days : 0;
}

// A copy of the calendar (same system, zone and week rules) in the request's locale.
std::unique_ptr<icu::Calendar> inLocale(const icu::Calendar& calendar, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar type goes into the locale as a keyword; otherwise a locale that prefers another
    // calendar system would switch to it.
    icu::Locale withCalendar(locale);
    withCalendar.setKeywordValue("calendar", calendar.getType(), status);
    // ICU calls do nothing when handed a failing status, so an error from the keyword must not
    // reach the creation below.
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> copy(
        icu::Calendar::createInstance(calendar.getTimeZone(), withCalendar, status));
    if (U_FAILURE(status) || !copy) {
        return LocalCalendar::copy(calendar);
    }
    // A new calendar takes its week rules from the locale, so the rules of the given calendar are
    // put back.
    UErrorCode weekStatus = U_ZERO_ERROR;
    copy->setFirstDayOfWeek(calendar.getFirstDayOfWeek(weekStatus));
    copy->setMinimalDaysInFirstWeek(calendar.getMinimalDaysInFirstWeek());
    return copy;
}

// Serves the public helpers that are given a calendar but no locale; the process default stands in
// when the calendar names none.
icu::Locale localeOf(const icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = calendar.getLocale(ULOC_VALID_LOCALE, status);
    return U_SUCCESS(status) && !locale.isBogus() ? locale : icu::Locale::getDefault();
}

std::optional<UDate> parseWithFormat(const QString& text, const AbsoluteFormat& format,
                                     const icu::Locale& locale, UDate today, const icu::Calendar& calendar) {
    // ICU reads a year under "yyyy" literally, so "12/25/26" would be the year 26. Under "yy" it reads
    // the same years, except that exactly two digits take the two-digit window: the century that
    // starts 80 years before today. That is how a person means a short year.
    const QString pattern =
        QString::fromUtf16(format.pattern).replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(LocalText::toIcu(pattern), locale, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    formatter.setCalendar(calendar);
    formatter.setTimeZone(calendar.getTimeZone());
    formatter.setLenient(false);
    // The fields the text does not give come from today.
    const std::unique_ptr<icu::Calendar> work = LocalCalendar::copy(calendar);
    // A calendar that is not lenient refuses a day such as February 30 when its time is computed,
    // instead of rolling it over into March.
    work->setLenient(false);
    work->setTime(today, status);
    // With today in the middle of 2026 the window starts in 1946, so "45" means 2045 and "50"
    // means 1950.
    work->add(UCAL_YEAR, -80, status);
    formatter.set2DigitYearStart(work->getTime(status), status);
    // The step back of 80 years moved this calendar too. Without the second `setTime`, a date
    // typed without a year would land in that earlier year.
    work->setTime(today, status);
    const icu::UnicodeString subject = LocalText::toIcu(text);
    icu::ParsePosition position(0);
    formatter.parse(subject, *work, position);
    // Parsing may stop early without an error. Requiring the end of the text keeps "M/d" from
    // accepting the "3/4" in "3/4 lunch".
    if (position.getErrorIndex() >= 0 || position.getIndex() != subject.length()) {
        return std::nullopt;
    }
    const UDate parsed = work->getTime(status);
    return U_SUCCESS(status) ? std::optional<UDate>(parsed) : std::nullopt;
}

std::optional<UDate> absoluteIn(const QString& text, UDate today, const icu::Calendar& calendar,
                                const icu::Locale& calendarLocale) {
    // Normalised phrases are lower case, so each word that starts with a letter is capitalised
    // again: "3 jan 2026" becomes "3 Jan 2026". The first user-perceived character can span
    // several units, so its own size decides where the rest begins.
    QStringList pieces = text.split(u' ', Qt::SkipEmptyParts);
    for (QString& piece : pieces) {
        const std::vector<QString> characters = LocalText::characters(piece);
        if (!characters.empty() && characters.front().front().isLetter()) {
            piece = LocalText::uppercased(characters.front()) + piece.sliced(characters.front().size());
        }
    }
    const QString capitalised = pieces.join(u' ');

    // English is tried with all formats before the calendar's locale, so English month names are
    // understood whatever that locale is.
    for (const icu::Locale& locale : {icu::Locale("en_US_POSIX"), calendarLocale}) {
        for (const AbsoluteFormat& format : absoluteFormats) {
            const std::optional<UDate> parsed = parseWithFormat(capitalised, format, locale, today, calendar);
            if (!parsed) {
                continue;
            }
            const UDate day = LocalCalendar::startOfDay(calendar, *parsed);
            // Both sides are starts of day, so today's own date counts as not yet past. On 10 June
            // 2026 "12/25" stays in 2026, while "3/4" goes on to 4 March 2027.
            if (format.hasYear || day >= today) {
                return day;
            }
            const std::unique_ptr<icu::Calendar> work = LocalCalendar::copy(calendar);
            UErrorCode status = U_ZERO_ERROR;
            work->setTime(day, status);
            work->add(UCAL_YEAR, 1, status);
            const UDate nextYear = work->getTime(status);
            return U_SUCCESS(status) ? nextYear : day;
        }
    }
    return std::nullopt;
}

// Returns 1 for Sunday to 7 for Saturday. Full English names come first, then the locale's full
// and short names, and last the first three letters of an English name, so a locale's own
// abbreviation wins over an English one.
std::optional<int> weekdayIn(const QString& name, const icu::Locale& locale) {
    const QString word = LocalText::lowercased(name);
    if (LocalText::characters(word).size() < 3) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < englishWeekdays().size(); ++index) {
        if (englishWeekdays()[index] == word) {
            return static_cast<int>(index) + 1;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        for (const bool shortNames : {false, true}) {
            int32_t count = 0;
            const icu::UnicodeString* names =
                shortNames ? symbols.getShortWeekdays(count) : symbols.getWeekdays(count);
            // Index 0 is unused; 1 is Sunday.
            for (int32_t index = 1; index < count && index <= 7; ++index) {
                if (LocalText::lowercased(LocalText::fromIcu(names[index])) == word) {
                    return index;
                }
            }
        }
    }
    if (word.size() == 3) {
        for (std::size_t index = 0; index < englishWeekdays().size(); ++index) {
            if (englishWeekdays()[index].startsWith(word)) {
                return static_cast<int>(index) + 1;
            }
        }
    }
    return std::nullopt;
}

// `today` must be a start of day. Only the "after", "before" and "from" form recurses, adding 1 to
// the depth: "2 days after friday" reads "friday" at depth 1. The limit bounds how far such
// phrases can nest.
std::optional<UDate> dateIn(const QString& text, UDate today, const icu::Calendar& calendar, int depth,
                            const icu::Locale& locale) {
    if (depth > maximumDepth) {
        return std::nullopt;
    }
    // `date` hands its text over as it came, so normalising in `evaluate` alone would not be
    // enough.
    const QString phrase = normalize(text);
    if (phrase == u"today" || phrase == u"now") {
        return today;
    }
    if (phrase == u"tomorrow") {
        return addingDays(today, 1, calendar);
    }
    if (phrase == u"yesterday") {
        return addingDays(today, -1, calendar);
    }
    if (const auto groups = captures(inCount, phrase)) {
        return offset(groups->at(0), groups->at(1), today, +1, calendar);
    }
    if (const auto groups = captures(countFromNow, phrase)) {
        return offset(groups->at(0), groups->at(1), today, +1, calendar);
    }
    if (const auto groups = captures(countAgo, phrase)) {
        return offset(groups->at(0), groups->at(1), today, -1, calendar);
    }
    if (const auto groups = captures(countRelative, phrase)) {
        const std::optional<UDate> base = dateIn(groups->at(3), today, calendar, depth + 1, locale);
        if (!base) {
            return std::nullopt;
        }
        return offset(groups->at(0), groups->at(1), *base, groups->at(2) == u"before" ? -1 : +1, calendar);
    }
    // This pattern matches a lone word of any meaning, so a word that is no weekday falls through
    // to the written dates instead of failing here.
    if (const auto groups = captures(weekdayName, phrase)) {
        if (const std::optional<int> weekday = weekdayIn(groups->at(1), locale)) {
            return weekdayDate(*weekday, groups->at(0), today, calendar);
        }
    }
    return absoluteIn(phrase, today, calendar, locale);
}

QString formattedDate(UDate date, const icu::Calendar& calendar, const icu::Locale& locale) {
    // The full style includes the weekday, as in "Friday, December 25, 2026" for US English.
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
    if (!formatter) {
        fail();
    }
    formatter->setCalendar(calendar);
    formatter->setTimeZone(calendar.getTimeZone());
    icu::UnicodeString text;
    formatter->format(date, text);
    return LocalText::fromIcu(text);
}

} // namespace

QString evaluate(const QString& text, const QDateTime& now, const icu::Calendar& calendar,
                 const icu::Locale& locale) {
    const std::unique_ptr<icu::Calendar> cal = inLocale(calendar, locale);
    const QString phrase = normalize(text);
    if (phrase.isEmpty() ||
        (phrase.size() > maximumPhraseLength &&
         LocalText::characters(phrase).size() > static_cast<std::size_t>(maximumPhraseLength))) {
        fail();
    }
    // Dropping the time of day lets the same question give the same answer from morning to night.
    const UDate today = LocalCalendar::startOfDay(*cal, LocalCalendar::toUDate(now));

    // The counting forms come first because their answer is a number; `dateIn` handles only
    // phrases that name a day.
    if (const auto groups = captures(untilOrSince, phrase)) {
        const std::optional<UDate> target = dateIn(groups->at(2), today, *cal, 0, locale);
        if (!target) {
            fail();
        }
        const int days = daysBetween(today, *target, *cal);
        const bool weeks = groups->at(0).startsWith(u'w');
        // The sign decides the wording. On a Wednesday "days until friday" gives "2 days" and
        // "days since friday", which means the coming one, gives "2 days from now". "days until
        // yesterday" gives "1 day ago".
        if (groups->at(1) == u"since" || groups->at(1) == u"from") {
            return days <= 0 ? count(-days, weeks) : count(days, weeks) + QStringLiteral(" from now");
        }
        return days >= 0 ? count(days, weeks) : count(-days, weeks) + QStringLiteral(" ago");
    }
    if (const auto groups = captures(between, phrase)) {
        const std::optional<UDate> first = dateIn(groups->at(1), today, *cal, 0, locale);
        const std::optional<UDate> second = dateIn(groups->at(2), today, *cal, 0, locale);
        if (!first || !second) {
            fail();
        }
        // The absolute value makes the order of the two dates irrelevant.
        return count(std::abs(daysBetween(*first, *second, *cal)), groups->at(0).startsWith(u'w'));
    }
    const std::optional<UDate> day = dateIn(phrase, today, *cal, 0, locale);
    if (!day) {
        fail();
    }
    return formattedDate(*day, *cal, locale);
}

std::optional<UDate> date(const QString& text, UDate today, const icu::Calendar& calendar, int depth) {
    return dateIn(text, today, calendar, depth, localeOf(calendar));
}

// `sign` is +1 for later and -1 for earlier. The digits are checked here as well as in the
// patterns, since other callers may pass any text.
std::optional<UDate> offset(const QString& count, const QString& unit, UDate from, int sign,
                            const icu::Calendar& calendar) {
    if (count.isEmpty() || count.size() > 9) {
        return std::nullopt; // no count, or one past any limit (and past overflow)
    }
    int n = 0;
    for (const QChar digit : count) {
        if (digit < u'0' || digit > u'9') {
            return std::nullopt;
        }
        n = n * 10 + (digit.unicode() - u'0');
    }
    if (n > maximumOffset) {
        return std::nullopt;
    }
    // A unit that is not day, week or month counts as year; the phrase patterns capture only these
    // four, without the plural s.
    const UCalendarDateFields field = unit == u"day"     ? UCAL_DATE
                                      : unit == u"week"  ? UCAL_WEEK_OF_YEAR
                                      : unit == u"month" ? UCAL_MONTH
                                                         : UCAL_YEAR;
    const std::unique_ptr<icu::Calendar> work = LocalCalendar::copy(calendar);
    UErrorCode status = U_ZERO_ERROR;
    work->setTime(from, status);
    // When the target month is shorter, ICU takes its last day: 31 January plus 1 month is 28 or
    // 29 February.
    work->add(field, n * sign, status);
    const UDate result = work->getTime(status);
    return U_SUCCESS(status) ? std::optional<UDate>(result) : std::nullopt;
}

// "this", "next" and no modifier give the same result, the first such weekday after today. From a
// Wednesday (4), Friday (6) is 2 days ahead and "last friday" 5 days back.
std::optional<UDate> weekdayDate(int weekday, const QString& modifier, UDate today,
                                 const icu::Calendar& calendar) {
    const std::unique_ptr<icu::Calendar> work = LocalCalendar::copy(calendar);
    UErrorCode status = U_ZERO_ERROR;
    work->setTime(today, status);
    const int current = work->get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    if (modifier == u"last") {
        const int back = ((current - weekday) + 7) % 7;
        // A remainder of 0 means today has that weekday; it becomes 7, so the answer is a week
        // away and never today.
        return addingDays(today, -(back == 0 ? 7 : back), calendar);
    }
    const int ahead = ((weekday - current) + 7) % 7;
    return addingDays(today, ahead == 0 ? 7 : ahead, calendar);
}

std::optional<int> weekdayNumber(const QString& name, const icu::Calendar& calendar) {
    return weekdayIn(name, localeOf(calendar));
}

std::optional<UDate> absolute(const QString& text, UDate today, const icu::Calendar& calendar) {
    return absoluteIn(text, today, calendar, localeOf(calendar));
}

QString normalize(const QString& text) {
    QString phrase = LocalText::lowercased(text).trimmed();
    while (!phrase.isEmpty() && (phrase.back() == u'?' || phrase.back() == u'.' || phrase.back() == u'!')) {
        phrase.chop(1);
    }
    phrase = LocalText::collapsedWhiteSpace(phrase);
    if (const std::optional<RegexMatch> prefix = questionPrefix().firstMatch(phrase)) {
        phrase.remove(0, prefix->range().end());
    }
    return phrase;
}

// Weeks that are not whole get one decimal: 14 days give "2 weeks" and 10 days "1.4 weeks". The
// singular is chosen from the written number, so only 7 days give "1 week".
QString count(int days, bool weeks) {
    if (!weeks) {
        return QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
    }
    const double value = days / 7.0;
    const QString number = value == std::floor(value) ? QString::number(static_cast<long long>(value))
                                                      : QString::asprintf("%.1f", value);
    return number + (number == u"1" ? QStringLiteral(" week") : QStringLiteral(" weeks"));
}

} // namespace tazel::DateCalculation
