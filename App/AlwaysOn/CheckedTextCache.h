#pragma once

#include "TazelKit/Engine/Fix/FixOutcome.h"
#include "TazelKit/Support/Async/Clock.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <optional>

namespace tazel {

// The outcomes of always-on checks by the text they were asked for and everything that shaped the
// request: at most 300 keys, the oldest evicted first, each served for 600 s (an entry exactly that
// old still is). Times are on the continuous clock. Main thread only.
class CheckedTextCache {
public:
    static constexpr qsizetype limit = 300;
    static constexpr Duration lifetime = std::chrono::seconds(600);

    // The key of a request: its parts in order, as the text of a JSON array of strings.
    static QString key(const QStringList& parts);

    // The outcome under `key` unless it is older than the lifetime (then it is dropped).
    std::optional<FixOutcome> cached(const QString& key, Duration now);
    // Stores an outcome; a new key goes last in the order, an existing one keeps its place.
    void remember(const QString& key, FixOutcome outcome, Duration now);
    void removeAll();

    qsizetype count() const { return qsizetype(order_.size()); }

private:
    struct Checked {
        FixOutcome outcome;
        Duration at;
    };
    std::map<QString, Checked> checked_;
    std::deque<QString> order_;
};

} // namespace tazel
