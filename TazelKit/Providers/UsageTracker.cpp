/*
 * Turns each finished request into tokens and dollars, adds them to a running record for the
 * current local day, and keeps that record in the user defaults as JSON. The constructor loads the
 * day's record and clears out old ones. After that, recording and summarising both compare the
 * clock with the key of the loaded day first, so a program left running past midnight moves to a
 * new record. The observable value and the key are shared state and must change together, because
 * saving writes whatever value is loaded under whatever key is current.
 */
#include "TazelKit/Providers/UsageTracker.h"

#include "Platform/UserDefaults.h"
#include "TazelKit/Support/Json.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace tazel {

namespace {

const QString keyPrefix = QStringLiteral("usage.");
const QString datePattern = QStringLiteral("yyyy-MM-dd");
constexpr double webSearchCost = 0.01;
constexpr std::chrono::seconds retention{2'592'000}; // 30 days

// None when the member is missing, is not a number or is not a whole number. toInteger returns its
// argument when it cannot convert, so 2.5 gives 0 and then 1, and the mismatch exposes it; 7 gives
// 7 both times.
std::optional<qint64> integerMember(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    if (!value.isDouble() || value.toInteger(0) != value.toInteger(1)) {
        return std::nullopt;
    }
    return value.toInteger();
}

QDateTime dateTime(std::chrono::system_clock::time_point moment, const QTimeZone& timeZone) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(milliseconds.count(), timeZone);
}

} // namespace

QByteArray UsageTracker::Day::encoded() const {
    const QJsonObject object{
        {QStringLiteral("requests"), requests},         {QStringLiteral("inputTokens"), inputTokens},
        {QStringLiteral("outputTokens"), outputTokens}, {QStringLiteral("webSearches"), webSearches},
        {QStringLiteral("costUSD"), costUSD},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One bad member rejects the whole record, and load then starts that day from zero rather than
// mixing stored and default counts.
std::optional<UsageTracker::Day> UsageTracker::Day::decoded(const QByteArray& data) {
    const std::optional<QJsonObject> json = Json::object(data);
    if (!json) {
        return std::nullopt;
    }
    const QJsonObject& object = *json;
    const std::optional<qint64> requests = integerMember(object, QStringLiteral("requests"));
    const std::optional<qint64> inputTokens = integerMember(object, QStringLiteral("inputTokens"));
    const std::optional<qint64> outputTokens = integerMember(object, QStringLiteral("outputTokens"));
    const std::optional<qint64> webSearches = integerMember(object, QStringLiteral("webSearches"));
    const QJsonValue cost = object.value(QStringLiteral("costUSD"));
    if (!requests || !inputTokens || !outputTokens || !webSearches || !cost.isDouble()) {
        return std::nullopt;
    }
    return Day{*requests, *inputTokens, *outputTokens, *webSearches, cost.toDouble()};
}

UsageTracker::UsageTracker(UserDefaults& defaults, Clock& clock, QTimeZone timeZone)
    : today_(Day{})
    , defaults_(defaults)
    , clock_(clock)
    , timeZone_(std::move(timeZone)) {
    todayKey_ = key(clock_.wallNow());
    // The first value goes in silently, unlike in rollOver, which announces the new day's record.
    today_.setSilently(load(todayKey_));
    prune();
}

std::pair<double, double> UsageTracker::price(const QString& model, bool fast) {
    // The longer prefix has to be tested before the shorter one, which would match it too and
    // charge the higher price. The same holds for the sonnet pair below.
    if (model.startsWith(u"claude-haiku-5")) {
        return {0.10, 0.50};
    }
    if (model.startsWith(u"claude-haiku")) {
        return {1.00, 5.00};
    }
    if (model.startsWith(u"claude-sonnet-5")) {
        return {2.00, 10.00};
    }
    if (model.startsWith(u"claude-sonnet")) {
        return {3.00, 15.00};
    }
    if (model.startsWith(u"claude-opus") && !fast) {
        return {5.00, 25.00};
    }
    // Reached by opus in fast mode and by every model name not matched above, so an unknown model
    // is counted at the highest rate in the table.
    return {10.00, 50.00};
}

QString UsageTracker::key(std::chrono::system_clock::time_point moment) const {
    return keyPrefix + dateTime(moment, timeZone_).date().toString(datePattern);
}

UsageTracker::Day UsageTracker::load(const QString& key) const {
    const std::optional<QByteArray> data = defaults_.dataForKey(key);
    return (data ? Day::decoded(*data) : std::nullopt).value_or(Day{});
}

void UsageTracker::save() {
    defaults_.set(todayKey_, PlistValue(today_.value().encoded()));
}

void UsageTracker::rollOver() {
    const QString current = key(clock_.wallNow());
    if (current != todayKey_) {
        // The key moves before the value is published, so a save that follows writes the new day's
        // counts under the new day's key.
        todayKey_ = current;
        today_.set(load(current));
    }
}

void UsageTracker::record(const QString& model, bool fast, qint64 inputTokens, qint64 outputTokens,
                          qint64 webSearches) {
    // Must come before today_ is read, or a request just after midnight would be added to
    // yesterday's record.
    rollOver();
    const auto [inputPrice, outputPrice] = price(model, fast);
    Day day = today_.value();
    day.requests += 1;
    day.inputTokens += inputTokens;
    day.outputTokens += outputTokens;
    day.webSearches += webSearches;
    // With claude-sonnet-5, 1,000 input tokens, 500 output tokens and one search add 0.01 + 0.002
    // + 0.005 = 0.017 dollars.
    day.costUSD += webSearchCost * static_cast<double>(webSearches) +
                   inputPrice * static_cast<double>(inputTokens) / 1'000'000 +
                   outputPrice * static_cast<double>(outputTokens) / 1'000'000;
    today_.set(day);
    save();
}

QString UsageTracker::todaySummary() {
    rollOver();
    const Day& day = today_.value();
    const QString cost = day.costUSD < 0.005 ? QStringLiteral("<$0.01")
                                             : QStringLiteral("~$") + QString::number(day.costUSD, 'f', 2);
    return QStringLiteral("Today: %1 check%2 \u00B7 %3")
        .arg(QString::number(day.requests), day.requests == 1 ? QString() : QStringLiteral("s"), cost);
}

void UsageTracker::prune() {
    // The cut-off is an instant, while a record counts from its local midnight. At noon on 31
    // March it is noon on 1 March, so the record of 1 March goes and that of 2 March stays.
    const QDateTime cutOff = dateTime(clock_.wallNow() - retention, timeZone_);
    const PlistValue::Dictionary stored = defaults_.persistentValues();
    for (const QString& key : stored.keys()) {
        if (!key.startsWith(keyPrefix)) {
            continue;
        }
        const QDate date = QDate::fromString(key.sliced(keyPrefix.size()), datePattern);
        // A key with the prefix but no valid date after it is left alone.
        if (date.isValid() && QDateTime(date, QTime(0, 0), timeZone_) < cutOff) {
            defaults_.remove(key);
        }
    }
}

} // namespace tazel
