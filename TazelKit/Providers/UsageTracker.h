#pragma once

#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Published.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace tazel {

class UserDefaults;

// Counts, per calendar day, the requests sent to the Anthropic API on the user's own key: tokens,
// server-side web searches and an estimated cost in US dollars. Each day is one JSON record in the
// user defaults under "usage.yyyy-MM-dd" (local time zone); records of days that began more than
// 30 days ago are removed when the tracker starts. Main thread only.
class UsageTracker {
public:
    struct Day {
        qint64 requests = 0;
        qint64 inputTokens = 0;
        qint64 outputTokens = 0;
        qint64 webSearches = 0;
        double costUSD = 0;

        QByteArray encoded() const;
        // None unless every member is present with its type.
        static std::optional<Day> decoded(const QByteArray& data);
        friend bool operator==(const Day&, const Day&) = default;
    };

    // Loads today's record, then removes old ones. `clock` gives the date and `timeZone` the day
    // boundaries (the system's outside tests).
    UsageTracker(UserDefaults& defaults, Clock& clock, QTimeZone timeZone = QTimeZone::systemTimeZone());
    UsageTracker(const UsageTracker&) = delete;
    UsageTracker& operator=(const UsageTracker&) = delete;

    void record(const QString& model, bool fast, qint64 inputTokens, qint64 outputTokens, qint64 webSearches);
    // "Today: 3 checks · ~$0.02"; "<$0.01" below half a cent.
    QString todaySummary();
    // Observers are told before each change.
    const Published<Day>& today() const { return today_; }

    // US dollars per million input and output tokens.
    static std::pair<double, double> price(const QString& model, bool fast);

private:
    QString key(std::chrono::system_clock::time_point moment) const;
    Day load(const QString& key) const;
    void save();
    void prune();
    void rollOver();

    Published<Day> today_;
    UserDefaults& defaults_;
    Clock& clock_;
    QTimeZone timeZone_;
    QString todayKey_;
};

} // namespace tazel
