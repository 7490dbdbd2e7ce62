/*
 * Checks how usage is priced, added up per calendar day, written to the defaults and summed up in
 * one line of text. The tests that keep a count share one pattern: set the virtual clock or plant
 * a stored record, build a tracker on the temporary defaults, then compare the tracker's current
 * day with the record under "usage." plus the date. The tracker reads the stored day when it is
 * built, so records have to be planted before that. Dates are counted in the time zone handed to
 * the tracker, here Tokyo, and not in UTC.
 */
#include "TazelKit/Providers/UsageTracker.h"

#include "Platform/UserDefaults.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace tazel {
namespace {

using namespace std::chrono_literals;

class UsageTrackerTest : public ::testing::Test {
protected:
    // Goes through milliseconds since the epoch, so the result is an absolute time: noon on 14
    // March in Tokyo is 03:00 UTC.
    static std::chrono::system_clock::time_point at(QDate date, QTime time) {
        return std::chrono::system_clock::time_point(
            std::chrono::milliseconds(QDateTime(date, time, zone()).toMSecsSinceEpoch()));
    }
    static QTimeZone zone() { return QTimeZone(QByteArrayLiteral("Asia/Tokyo")); }

    // Reads the defaults directly, past the tracker. The two failures show up as impossible
    // request counts: -2 when there is no data under the key, -1 when the data does not decode.
    UsageTracker::Day stored(const QString& key) {
        const std::optional<QByteArray> data = defaults->dataForKey(key);
        return data ? UsageTracker::Day::decoded(*data).value_or(UsageTracker::Day{-1})
                    : UsageTracker::Day{-2};
    }

    test::TemporaryDefaults defaults;
    // The literal keys "usage.2026-03-14" in the tests depend on this date. A test that needs
    // another day sets the wall time before it builds its tracker.
    VirtualClock clock{1h, at(QDate(2026, 3, 14), QTime(12, 0))};
};

// Prices are dollars per million tokens, input then output. The fast flag doubles claude-opus-5
// but leaves claude-haiku-5-5 as it is. A model without a price of its own gets 10 and 50, and so
// does a known name in other letter case, because matching is case-sensitive.
TEST(UsageTrackerPrice, FirstMatchingPrefixWins) {
    struct Case {
        const char* model;
        bool fast;
        double input;
        double output;
    };
    const Case cases[] = {
        {"claude-haiku-5-5", false, 0.10, 0.50},   {"claude-haiku-5-5", true, 0.10, 0.50},
        {"claude-haiku-4-5", false, 1.00, 5.00},   {"claude-sonnet-5", true, 2.00, 10.00},
        {"claude-sonnet-4-5", false, 3.00, 15.00}, {"claude-opus-5", false, 5.00, 25.00},
        {"claude-opus-5", true, 10.00, 50.00},     {"gpt-4", false, 10.00, 50.00},
        {"Claude-Haiku-5", false, 10.00, 50.00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsageTracker::price(QString::fromUtf8(c.model), c.fast), std::make_pair(c.input, c.output))
            << c.model << " fast=" << c.fast;
    }
}

TEST_F(UsageTrackerTest, RecordsAddUpAndPersistUnderTheDaysKey) {
    UsageTracker tracker(defaults.defaults(), clock, zone());
    std::vector<UsageTracker::Day> seen;
    // The subscription is declared after the vector it fills, so it is destroyed first and cannot
    // call into a dead vector.
    const Subscription subscription =
        tracker.today().subscribe([&](const UsageTracker::Day& day) { seen.push_back(day); });
    // 1000 input tokens at 0.10 per million cost 0.0001, and 200 output tokens at 0.50 per million
    // another 0.0001.
    tracker.record(u"claude-haiku-5-5"_qs, false, 1000, 200, 0);
    EXPECT_DOUBLE_EQ(tracker.today().value().costUSD, 0.0002);
    // The same tokens cost 0.0002 again, and the two web searches add 0.01 each, which makes
    // 0.0202 for this record.
    tracker.record(u"claude-haiku-5-5"_qs, false, 1000, 200, 2);
    EXPECT_DOUBLE_EQ(tracker.today().value().costUSD, 0.0002 + 0.0202);

    const UsageTracker::Day expected{2, 2000, 400, 2, 0.0204};
    EXPECT_EQ(seen.size(), 3u); // the current value at once, then one per record
    EXPECT_EQ(stored(u"usage.2026-03-14"_qs).requests, expected.requests);
    EXPECT_EQ(stored(u"usage.2026-03-14"_qs).inputTokens, expected.inputTokens);
    EXPECT_DOUBLE_EQ(stored(u"usage.2026-03-14"_qs).costUSD, tracker.today().value().costUSD);

    // After a restart the same day goes on from what was stored.
    UsageTracker restarted(defaults.reopen(), clock, zone());
    EXPECT_EQ(restarted.today().value(), tracker.today().value());
    // A record without tokens or searches still counts as a request, so the count goes from the
    // stored 2 to 3.
    restarted.record(u"claude-opus-5"_qs, true, 0, 0, 0);
    EXPECT_EQ(restarted.today().value().requests, 3);
}

// A record is taken whole or not at all: one missing or mistyped field, or a fractional count such
// as 5.5, discards the others too. The next record then starts from zero and overwrites the bad
// data, so the count is 1 and not 6.
TEST_F(UsageTrackerTest, UnreadableRecordsCountAsTheZeroDay) {
    const QByteArray cases[] = {
        R"({"requests":5,"inputTokens":1,"outputTokens":1,"webSearches":0})", // no cost
        R"({"requests":5.5,"inputTokens":1,"outputTokens":1,"webSearches":0,"costUSD":1})",
        R"({"requests":"5","inputTokens":1,"outputTokens":1,"webSearches":0,"costUSD":1})",
        "not json",
    };
    for (const QByteArray& data : cases) {
        defaults->set(u"usage.2026-03-14"_qs, PlistValue(data));
        UsageTracker tracker(defaults.defaults(), clock, zone());
        EXPECT_EQ(tracker.today().value(), UsageTracker::Day{}) << data.constData();
        tracker.record(u"claude-sonnet-5"_qs, false, 1'000'000, 0, 0);
        EXPECT_EQ(stored(u"usage.2026-03-14"_qs), (UsageTracker::Day{1, 1'000'000, 0, 0, 2.0}));
    }
    // A value that is not data at all.
    defaults->set(u"usage.2026-03-14"_qs, PlistValue(u"text"_qs));
    EXPECT_EQ(UsageTracker(defaults.defaults(), clock, zone()).today().value(), UsageTracker::Day{});
}

TEST_F(UsageTrackerTest, Summary) {
    struct Case {
        qint64 requests;
        double cost;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, "Today: 0 checks \u00B7 <$0.01"},       {1, 0.0049, "Today: 1 check \u00B7 <$0.01"},
        {1, 0.005, "Today: 1 check \u00B7 ~$0.01"},    {2, 1.234, "Today: 2 checks \u00B7 ~$1.23"},
        {12, 10.5, "Today: 12 checks \u00B7 ~$10.50"},
    };
    for (const Case& c : cases) {
        defaults->set(u"usage.2026-03-14"_qs,
                      PlistValue(UsageTracker::Day{c.requests, 0, 0, 0, c.cost}.encoded()));
        UsageTracker tracker(defaults.defaults(), clock, zone());
        EXPECT_EQ(tracker.todaySummary(), QString::fromUtf8(c.expected));
    }
}

TEST_F(UsageTrackerTest, MidnightStartsANewDay) {
    // One second before midnight in Tokyo is 14:59:59 UTC, so a tracker that counted UTC days
    // would not change its key here.
    clock.setWallNow(at(QDate(2026, 3, 14), QTime(23, 59, 59)));
    UsageTracker tracker(defaults.defaults(), clock, zone());
    tracker.record(u"claude-haiku-5-5"_qs, false, 10, 10, 0);
    clock.advance(2s);
    // The summary has to notice the new date by itself, as nothing has been recorded since
    // midnight.
    EXPECT_EQ(tracker.todaySummary(), u"Today: 0 checks \u00B7 <$0.01"_qs);
    tracker.record(u"claude-haiku-5-5"_qs, false, 20, 20, 0);
    EXPECT_EQ(stored(u"usage.2026-03-14"_qs).inputTokens, 10);
    EXPECT_EQ(stored(u"usage.2026-03-15"_qs).inputTokens, 20);
    EXPECT_EQ(tracker.today().value().requests, 1);
}

// Age is measured from the start of the recorded day. At 15:00 on 31 March the limit is 15:00 on 1
// March: 1 March began before it and goes, while 2 March began 29 days and 15 hours ago and stays.
// Keys without a readable date or with another prefix are left alone.
TEST_F(UsageTrackerTest, StartUpRemovesRecordsOfDaysThatBeganMoreThan30DaysAgo) {
    clock.setWallNow(at(QDate(2026, 3, 31), QTime(15, 0)));
    const PlistValue record(UsageTracker::Day{1, 1, 1, 0, 0.1}.encoded());
    for (const QString& key :
         {u"usage.2026-03-01"_qs, u"usage.2026-02-10"_qs, u"usage.2026-03-02"_qs, u"usage.2026-03-31"_qs,
          u"usage.yesterday"_qs, u"usage."_qs, u"other.2026-01-01"_qs}) {
        defaults->set(key, record);
    }
    UsageTracker tracker(defaults.defaults(), clock, zone());
    const QStringList left = defaults->persistentValues().keys();
    // The comparison includes the order, so the expected keys are listed in ascending order.
    EXPECT_EQ(left, (QStringList{u"other.2026-01-01"_qs, u"usage."_qs, u"usage.2026-03-02"_qs,
                                 u"usage.2026-03-31"_qs, u"usage.yesterday"_qs}));
    EXPECT_EQ(tracker.today().value().requests, 1);
}

} // namespace
} // namespace tazel
