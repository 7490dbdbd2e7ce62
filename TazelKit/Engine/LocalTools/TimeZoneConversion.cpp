/*
 * Turns typed place names into time-zone identifiers and converts a clock time between two of
 * them. `convert` parses the time, has `resolve` look up both places, puts the time on the
 * source's current date and reads the same instant in the target zone. `resolve` tries aliases,
 * full identifiers, city names and finally abbreviations; the first hit decides both the zone and
 * the label shown. The tables are function-local statics filled on first use, and those made from
 * `knownIdentifiers` reflect the zone data ICU holds at that moment.
 */
#include "TazelKit/Engine/LocalTools/TimeZoneConversion.h"

#include "TazelKit/Engine/LocalTools/ClockTime.h"
#include "TazelKit/Engine/LocalTools/InlineActionError.h"
#include "TazelKit/Engine/LocalTools/LocalCalendar.h"
#include "TazelKit/Engine/LocalTools/LocalText.h"

#include <QHash>
#include <QSet>

#include <unicode/strenum.h>
#include <unicode/timezone.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace tazel::TimeZoneConversion {

namespace {

// `keys` refers to a list it does not own, so a group is meant to be read within the scope that
// writes it, as `aliases` does.
struct AliasGroup {
    const char16_t* zone;
    std::initializer_list<const char16_t*> keys;
};

// Typed names of places and zones. An abbreviation names a place with its daylight-saving rules,
// not a fixed offset: "pst" and "pdt" give the same answer on any date.
const QHash<QString, QString>& aliases() {
    // Keys have to be written as `normalizedPlace` leaves a text, in lower case with single spaces
    // and no leading "the "; a key in another form can never be found.
    static const QHash<QString, QString> table = [] {
        const std::initializer_list<AliasGroup> groups = {
            {u"America/Los_Angeles",
             {u"pt", u"pst", u"pdt", u"pacific", u"la", u"san francisco", u"sf", u"seattle", u"portland",
              u"san diego", u"california"}},
            {u"America/Denver", {u"mt", u"mst", u"mdt", u"mountain", u"salt lake city", u"utah"}},
            {u"America/Chicago",
             {u"ct", u"cst", u"cdt", u"central", u"austin", u"dallas", u"houston", u"minneapolis", u"texas"}},
            {u"America/New_York",
             {u"et", u"est", u"edt", u"eastern", u"nyc", u"ny", u"boston", u"miami", u"atlanta",
              u"washington", u"dc", u"philadelphia"}},
            {u"GMT", {u"utc", u"gmt", u"z", u"zulu"}},
            {u"Europe/London", {u"bst", u"uk", u"england", u"edinburgh"}},
            {u"Europe/Paris", {u"cet", u"cest", u"france"}},
            {u"Europe/Athens", {u"eet", u"eest", u"greece"}},
            {u"Europe/Lisbon", {u"wet", u"portugal"}},
            {u"Europe/Moscow", {u"msk", u"russia"}},
            {u"Asia/Kolkata",
             {u"ist", u"india", u"mumbai", u"delhi", u"new delhi", u"bangalore", u"bengaluru", u"hyderabad"}},
            {u"Asia/Karachi", {u"pkt", u"pakistan"}},
            {u"Asia/Dubai", {u"gst", u"uae"}},
            {u"Asia/Bangkok", {u"ict", u"thailand"}},
            {u"Asia/Jakarta", {u"wib", u"indonesia"}},
            {u"Asia/Singapore", {u"sgt"}},
            {u"Asia/Hong_Kong", {u"hkt"}},
            {u"Asia/Manila", {u"pht", u"philippines"}},
            {u"Asia/Tokyo", {u"jst", u"japan", u"osaka", u"kyoto"}},
            {u"Asia/Seoul", {u"kst", u"korea"}},
            {u"Australia/Sydney", {u"aest", u"aedt", u"australia", u"canberra"}},
            {u"Australia/Perth", {u"awst"}},
            {u"Pacific/Auckland", {u"nzst", u"nzdt", u"new zealand", u"wellington"}},
            {u"America/Sao_Paulo", {u"brt", u"brazil", u"rio", u"rio de janeiro"}},
            {u"America/Anchorage", {u"akst", u"akdt", u"alaska"}},
            {u"Pacific/Honolulu", {u"hst", u"hawaii"}},
            {u"Africa/Johannesburg", {u"sast", u"south africa", u"cape town"}},
            {u"Africa/Lagos", {u"wat", u"nigeria"}},
            {u"America/Phoenix", {u"arizona"}},
            {u"Europe/Dublin", {u"ireland"}},
            {u"Europe/Berlin", {u"germany", u"munich", u"frankfurt"}},
            {u"Europe/Madrid", {u"spain", u"barcelona"}},
            {u"Europe/Rome", {u"italy", u"milan"}},
            {u"Europe/Amsterdam", {u"netherlands"}},
            {u"Europe/Stockholm", {u"sweden"}},
            {u"Europe/Oslo", {u"norway"}},
            {u"Europe/Copenhagen", {u"denmark"}},
            {u"Europe/Zurich", {u"switzerland", u"geneva"}},
            {u"Europe/Warsaw", {u"poland"}},
            {u"Europe/Istanbul", {u"turkey"}},
            {u"Europe/Kyiv", {u"kyiv", u"kiev"}},
            {u"Asia/Jerusalem", {u"tel aviv", u"israel"}},
            {u"Africa/Cairo", {u"egypt"}},
            {u"Africa/Nairobi", {u"kenya"}},
            {u"Asia/Dhaka", {u"bangladesh"}},
            {u"Asia/Ho_Chi_Minh", {u"vietnam", u"hanoi"}},
            {u"Asia/Kuala_Lumpur", {u"malaysia"}},
            {u"Asia/Shanghai", {u"china", u"beijing", u"shenzhen"}},
            {u"Asia/Taipei", {u"taiwan"}},
            {u"America/Argentina/Buenos_Aires", {u"argentina", u"buenos aires"}},
            {u"America/Santiago", {u"chile"}},
            {u"America/Bogota", {u"colombia"}},
            {u"America/Lima", {u"peru"}},
            {u"America/Mexico_City", {u"mexico"}},
            {u"America/Toronto", {u"canada", u"quebec"}},
        };
        QHash<QString, QString> result;
        for (const AliasGroup& group : groups) {
            for (const char16_t* key : group.keys) {
                // An insert replaces an earlier value, so a key listed under two zones would keep
                // the later one.
                result.insert(QString::fromUtf16(key), QString::fromUtf16(group.zone));
            }
        }
        return result;
    }();
    return table;
}

// Labels for alias keys that title case would show badly: "la" would become "La". Read only after
// an alias has matched, so a key here has no effect without its row in `aliases`.
const QHash<QString, QString>& shortNames() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("la"), QStringLiteral("Los Angeles")},
        {QStringLiteral("sf"), QStringLiteral("San Francisco")},
        {QStringLiteral("ny"), QStringLiteral("New York")},
        {QStringLiteral("nyc"), QStringLiteral("New York")},
        {QStringLiteral("dc"), QStringLiteral("Washington DC")},
        {QStringLiteral("rio"), QStringLiteral("Rio de Janeiro")},
        {QStringLiteral("zulu"), QStringLiteral("UTC")},
    };
    return table;
}

// Alias keys shown in upper case.
const QSet<QString>& abbreviationKeys() {
    // Affects the label alone, not the zone. A key left out would be shown in title case, "pst" as
    // "Pst".
    static const QSet<QString> keys = [] {
        QSet<QString> result;
        for (const char16_t* key :
             {u"pt",   u"pst",  u"pdt",  u"mt",   u"mst", u"mdt",  u"ct",   u"cst",  u"cdt",
              u"et",   u"est",  u"edt",  u"utc",  u"gmt", u"z",    u"bst",  u"cet",  u"cest",
              u"eet",  u"eest", u"wet",  u"msk",  u"ist", u"pkt",  u"gst",  u"ict",  u"wib",
              u"sgt",  u"hkt",  u"pht",  u"jst",  u"kst", u"aest", u"aedt", u"awst", u"nzst",
              u"nzdt", u"brt",  u"akst", u"akdt", u"hst", u"sast", u"wat",  u"uk",   u"uae"}) {
            result.insert(QString::fromUtf16(key));
        }
        return result;
    }();
    return keys;
}

// Zone abbreviations read in the last step, for names that neither the aliases nor the city
// index know (an abbreviation either of them knows needs no row: it never gets here). Each stands for the
// place whose zone uses it (with that place's daylight-saving rules); ambiguous abbreviations take their most
// common meaning in English.
const QHash<QString, QString>& abbreviationZones() {
    // Keys are in upper case, unlike those of the other tables, because `resolve` raises the typed
    // text before looking here and then shows that form as the label.
    static const QHash<QString, QString> table = {
        {QStringLiteral("ACDT"), QStringLiteral("Australia/Adelaide")},
        {QStringLiteral("ACST"), QStringLiteral("Australia/Adelaide")},
        {QStringLiteral("ADT"), QStringLiteral("America/Halifax")},
        {QStringLiteral("ART"), QStringLiteral("America/Argentina/Buenos_Aires")},
        {QStringLiteral("AST"), QStringLiteral("America/Halifax")},
        {QStringLiteral("BDT"), QStringLiteral("Asia/Dhaka")},
        {QStringLiteral("BRST"), QStringLiteral("America/Sao_Paulo")},
        {QStringLiteral("CAT"), QStringLiteral("Africa/Maputo")},
        {QStringLiteral("CLST"), QStringLiteral("America/Santiago")},
        {QStringLiteral("CLT"), QStringLiteral("America/Santiago")},
        {QStringLiteral("COT"), QStringLiteral("America/Bogota")},
        {QStringLiteral("EAT"), QStringLiteral("Africa/Nairobi")},
        {QStringLiteral("IDT"), QStringLiteral("Asia/Jerusalem")},
        {QStringLiteral("IRST"), QStringLiteral("Asia/Tehran")},
        {QStringLiteral("MYT"), QStringLiteral("Asia/Kuala_Lumpur")},
        {QStringLiteral("NDT"), QStringLiteral("America/St_Johns")},
        {QStringLiteral("NPT"), QStringLiteral("Asia/Kathmandu")},
        {QStringLiteral("NST"), QStringLiteral("America/St_Johns")},
        {QStringLiteral("PET"), QStringLiteral("America/Lima")},
        {QStringLiteral("TRT"), QStringLiteral("Europe/Istanbul")},
        {QStringLiteral("WIT"), QStringLiteral("Asia/Jayapura")},
    };
    return table;
}

// Needed because ICU's `createTimeZone` reports no error for an unknown identifier but returns a
// zone that behaves like GMT, which would give a plausible wrong time. Custom forms such as
// "GMT+5" are recognised by ICU but are not system zones, so they yield false.
bool isKnownZone(const QString& identifier) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    UBool isSystemZone = false;
    icu::TimeZone::getCanonicalID(LocalText::toIcu(identifier), canonical, isSystemZone, status);
    return U_SUCCESS(status) && isSystemZone;
}

// The platform's zone identifiers of places ("Area/Location", with old and new spellings such as
// Asia/Calcutta and Asia/Kolkata), plus "GMT" and "UTC"; legacy forms such as "US/Pacific",
// "Etc/GMT+5" or "EST5EDT" are left out. In the platform's order.
const std::vector<QString>& knownIdentifiers() {
    static const std::vector<QString> identifiers = [] {
        static const QStringList areas = {QStringLiteral("Africa"),     QStringLiteral("America"),
                                          QStringLiteral("Antarctica"), QStringLiteral("Arctic"),
                                          QStringLiteral("Asia"),       QStringLiteral("Atlantic"),
                                          QStringLiteral("Australia"),  QStringLiteral("Europe"),
                                          QStringLiteral("Indian"),     QStringLiteral("Pacific")};
        std::vector<QString> result;
        std::unique_ptr<icu::StringEnumeration> all(icu::TimeZone::createEnumeration());
        // Without an enumeration the list stays empty, and the steps of `resolve` that use it find
        // nothing; aliases and abbreviations are checked by `isKnownZone` instead.
        if (!all) {
            return result;
        }
        UErrorCode status = U_ZERO_ERROR;
        // The enumeration owns the string behind `id` and may reuse it on the next call, so each
        // one is copied into a QString before moving on.
        for (const icu::UnicodeString* id = all->snext(status); id != nullptr && U_SUCCESS(status);
             id = all->snext(status)) {
            const QString identifier = LocalText::fromIcu(*id);
            const qsizetype slash = identifier.indexOf(u'/');
            // Only the part before the first slash is compared: "America/Argentina/Buenos_Aires"
            // is tested as "America", while "Etc/GMT+5" is tested as "Etc" and dropped.
            if ((slash > 0 && areas.contains(identifier.first(slash))) || identifier == u"GMT" ||
                identifier == u"UTC") {
                result.push_back(identifier);
            }
        }
        return result;
    }();
    return identifiers;
}

// The known identifiers by their lower-case form; the first identifier keeps a form.
const QHash<QString, QString>& lowercaseIdentifiers() {
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> result;
        for (const QString& identifier : knownIdentifiers()) {
            const QString key = LocalText::lowercased(identifier);
            if (!result.contains(key)) {
                result.insert(key, identifier);
            }
        }
        return result;
    }();
    return index;
}

// "America/Argentina/Buenos_Aires" gives "Buenos Aires"; an identifier without a slash, such as
// "GMT", comes back whole.
QString lastComponent(const QString& identifier) {
    return identifier.section(u'/', -1).replace(u'_', u' ');
}

// City names from the last part of each zone identifier; the first identifier keeps a name.
const QHash<QString, QString>& cityIndex() {
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> result;
        for (const QString& identifier : knownIdentifiers()) {
            // Built from the same spelling rules as a typed name, so "America/New_York" is stored
            // under "new york".
            const QString key = LocalText::lowercased(lastComponent(identifier));
            if (!result.contains(key)) {
                result.insert(key, identifier);
            }
        }
        return result;
    }();
    return index;
}

// Produces the form in which the alias and city tables are keyed: " The  UK " becomes "the uk",
// then "uk". Underscores become spaces before the collapse so that runs of them merge too, and the
// article is tested last, when it is sure to stand at the start with one space after it.
QString normalizedPlace(const QString& text) {
    QString key = LocalText::lowercased(text).replace(u'_', u' ');
    key = LocalText::collapsedWhiteSpace(key);
    if (key.startsWith(u"the ")) {
        key.remove(0, 4);
    }
    return key;
}

std::unique_ptr<icu::Calendar> calendarIn(const icu::Calendar& calendar, const QString& zone) {
    std::unique_ptr<icu::Calendar> copy = LocalCalendar::copy(calendar);
    // The calendar takes ownership of the zone that `createTimeZone` allocates, so nothing here
    // deletes it. Only the copy changes zone.
    copy->adoptTimeZone(icu::TimeZone::createTimeZone(LocalText::toIcu(zone)));
    return copy;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long year, long long month, long long day) {
    // Years are counted from March, which puts January and February at the end of the previous
    // year and a leap day last of all.
    year -= month <= 2 ? 1 : 0;
    // The 399 makes the division round down for negative years, so `yearOfEra` stays within 0 to
    // 399.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 gives the days before month m: for April, m is 1
    // and 155 / 5 is 31.
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 moves the origin to 1970. For 1970-01-01 the
    // year becomes 1969, era 4 and year 369 of it; the day of the era is 134685 + 92 - 3 + 306 =
    // 135080, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

std::optional<Place> resolve(const QString& text) {
    const QString key = normalizedPlace(text);
    // A text never has more characters than units, so the costly split into characters runs only
    // when the unit count is over the limit.
    if (key.isEmpty() ||
        (key.size() > maximumPlaceLength && LocalText::characters(key).size() > maximumPlaceLength)) {
        return std::nullopt;
    }

    // When ICU's data lacks the alias's zone, the search goes on with the later steps instead of
    // failing here.
    if (const auto alias = aliases().constFind(key); alias != aliases().constEnd() && isKnownZone(*alias)) {
        // `value` returns an empty string for a key without a special label. So "sf" shows as "San
        // Francisco", "pst" as "PST" and "salt lake city" as "Salt Lake City".
        QString label = shortNames().value(key);
        if (label.isEmpty()) {
            label = abbreviationKeys().contains(key) ? key.toUpper() : titleCased(key);
        }
        return Place{*alias, label};
    }

    if (key.contains(u'/')) {
        // Normalising turned underscores into spaces, but identifiers are keyed with them, so they
        // are put back: "America/New York" is looked up as "america/new_york" and labelled "New
        // York".
        const auto identifier = lowercaseIdentifiers().constFind(QString(key).replace(u' ', u'_'));
        if (identifier != lowercaseIdentifiers().constEnd()) {
            return Place{*identifier, lastComponent(*identifier)};
        }
    }

    // Comes after the aliases, so an alias wins over a city of the same name. The label is built
    // from the typed key.
    if (const auto city = cityIndex().constFind(key); city != cityIndex().constEnd() && isKnownZone(*city)) {
        return Place{*city, titleCased(key)};
    }

    // No row of the table is longer than this, so longer names skip the lookup. "nst" ends here as
    // America/St_Johns with the label "NST".
    if (key.size() <= 5) {
        const QString abbreviation = key.toUpper();
        if (const auto zone = abbreviationZones().constFind(abbreviation);
            zone != abbreviationZones().constEnd() && isKnownZone(*zone)) {
            return Place{*zone, abbreviation};
        }
    }
    return std::nullopt;
}

QString convert(const QString& time, const QString& from, const QString& to, const QDateTime& now,
                const icu::Calendar& calendar) {
    // The time is checked before the places, so when both are bad the error reported is
    // `invalidTime`.
    const std::optional<ClockTime> clock = ClockTime::parse(time);
    if (!clock) {
        throw InlineActionError(InlineActionError::invalidTime);
    }
    const std::optional<Place> source = resolve(from);
    const std::optional<Place> target = resolve(to);
    if (!source || !target) {
        throw InlineActionError(InlineActionError::unknownTimeZone);
    }

    // Today's date at the source, at the typed time.
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Calendar> there = calendarIn(calendar, source->zoneIdentifier);
    there->setTime(LocalCalendar::toUDate(now), status);
    // Read before the typed time is set, because the source may already be on another date than
    // the user. ICU counts months from 0, hence the + 1, and the extended year runs on through
    // eras.
    const DateComponents sourceDate{there->get(UCAL_EXTENDED_YEAR, status),
                                    there->get(UCAL_MONTH, status) + 1, there->get(UCAL_DATE, status)};
    // Only the clock fields are replaced, the date stays; zeroed seconds and milliseconds make the
    // instant a whole minute. `getTime` then turns the fields into an instant by the source zone's
    // rules for that date.
    there->set(UCAL_HOUR_OF_DAY, clock->hour24);
    there->set(UCAL_MINUTE, clock->minute);
    there->set(UCAL_SECOND, 0);
    there->set(UCAL_MILLISECOND, 0);
    const UDate instant = there->getTime(status);
    // ICU calls leave an error in `status` standing and do nothing more, so one check covers the
    // whole sequence above.
    if (U_FAILURE(status)) {
        throw InlineActionError(InlineActionError::invalidTime);
    }

    const std::unique_ptr<icu::Calendar> here = calendarIn(calendar, target->zoneIdentifier);
    // The same instant, seen in the target zone. In January, 21:00 in New York is 02:00 UTC on the
    // following day and 11:00 in Tokyo, so the target date is one day ahead.
    here->setTime(instant, status);
    const DateComponents targetDate{here->get(UCAL_EXTENDED_YEAR, status), here->get(UCAL_MONTH, status) + 1,
                                    here->get(UCAL_DATE, status)};
    const int hour = here->get(UCAL_HOUR_OF_DAY, status);
    const int minute = here->get(UCAL_MINUTE, status);
    if (U_FAILURE(status)) {
        throw InlineActionError(InlineActionError::invalidTime);
    }

    QString answer = ClockTime::format(hour, minute, clock->twelveHour) + u' ' + target->label;
    // Compares calendar dates, not hours passed: a shift of one hour over midnight is already a
    // different day. A difference of 0 adds no note.
    switch (dayDifference(sourceDate, targetDate)) {
    case -1:
        answer += QStringLiteral(" (previous day)");
        break;
    case 1:
        answer += QStringLiteral(" (next day)");
        break;
    default:
        break;
    }
    return answer;
}

QString titleCased(const QString& text) {
    // Skipping empty parts means each word has a first character, which `front` below requires;
    // runs of spaces shrink to one.
    QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    for (QString& word : words) {
        // Keeps "rio de janeiro" as "Rio de Janeiro". The test is for lower case only, which suits
        // the normalised keys that `resolve` passes in.
        if (word == u"de" || word == u"of") {
            continue;
        }
        const std::vector<QString> characters = LocalText::characters(word);
        // Only the first character changes and the rest stays as given, so a text in capitals
        // would remain in capitals.
        word = LocalText::uppercased(characters.front()) + word.sliced(characters.front().size());
    }
    return words.join(u' ');
}

// Positive when `to` is the later date. Subtracting day numbers works across month and year ends:
// from 31 December to 1 January is 1, and the reverse is -1.
int dayDifference(const DateComponents& from, const DateComponents& to) {
    return static_cast<int>(daysFromCivil(to.year, to.month, to.day) -
                            daysFromCivil(from.year, from.month, from.day));
}

QStringList knownAbbreviations() {
    // Lists the rows of the last lookup step only, not abbreviations known as aliases such as
    // "pst". A QHash gives its keys in no fixed order, so sorting makes the result repeatable.
    QStringList result = abbreviationZones().keys();
    result.sort();
    return result;
}

} // namespace tazel::TimeZoneConversion
