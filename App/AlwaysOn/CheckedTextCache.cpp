/*
 * Pairs a map for lookup with a queue that holds the same keys in order of first insertion. Every
 * insertion and removal must touch both, or eviction would go wrong.
 */
#include "App/AlwaysOn/CheckedTextCache.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace tazel {

// JSON quoting keeps the parts apart: "a", "b" and the single part "a,b" give different keys.
QString CheckedTextCache::key(const QStringList& parts) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(parts)).toJson(QJsonDocument::Compact));
}

std::optional<FixOutcome> CheckedTextCache::cached(const QString& key, Duration now) {
    const auto found = checked_.find(key);
    if (found == checked_.end()) {
        return std::nullopt;
    }
    if (now - found->second.at > lifetime) {
        checked_.erase(found);
        order_.erase(std::find(order_.begin(), order_.end(), key));
        return std::nullopt;
    }
    return found->second.outcome;
}

// The 301st new key pushes out the first. Storing under a known key renews its outcome and time
// but not its place in the queue.
void CheckedTextCache::remember(const QString& key, FixOutcome outcome, Duration now) {
    if (!checked_.contains(key)) {
        order_.push_back(key);
        if (qsizetype(order_.size()) > limit) {
            checked_.erase(order_.front());
            order_.pop_front();
        }
    }
    checked_.insert_or_assign(key, Checked{std::move(outcome), now});
}

void CheckedTextCache::removeAll() {
    checked_.clear();
    order_.clear();
}

} // namespace tazel
