/*
 * Keeps entries in a vector in the order they were pushed, oldest first. Pushing, looking up and
 * counting each drop outdated entries before doing their work, so even a lookup can shorten the
 * list; the two removals skip that step.
 */
#include "TazelKit/Engine/Fix/UndoStore.h"

#include <algorithm>
#include <cmath>

namespace tazel {

UndoStore::UndoStore(qsizetype capacity, double retention, Now now)
    : capacity_(std::max<qsizetype>(capacity, 0))
    , retention_(retention)
    , now_(now ? std::move(now) : Now([] { return std::chrono::system_clock::now(); })) {
}

void UndoStore::prune() {
    // A retention that is not finite counts as 0 seconds, because casting it to the clock's
    // integer duration would be undefined.
    const auto cutoff =
        now_() - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                     std::chrono::duration<double>(std::isfinite(retention_) ? retention_ : 0));
    std::erase_if(entries_, [&](const UndoEntry& entry) { return entry.timestamp() < cutoff; });
}

void UndoStore::push(UndoEntry entry) {
    prune();
    entries_.push_back(std::move(entry));
    if (static_cast<qsizetype>(entries_.size()) > capacity_) {
        // With capacity 2 and 3 entries this erases the first; with capacity 0 it erases the entry
        // just pushed.
        entries_.erase(entries_.begin(), entries_.end() - capacity_);
    }
}

std::optional<UndoEntry> UndoStore::latest() {
    prune();
    if (entries_.empty()) {
        return std::nullopt;
    }
    return entries_.back();
}

std::optional<UndoEntry> UndoStore::entry(const AXElement& element, const QString& bundleID) {
    prune();
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        const TextCapture& capture = it->capture();
        const bool matches = element && capture.element ? element->isSameElement(*capture.element)
                                                        : capture.bundleIdentifier() == bundleID;
        if (matches) {
            return *it;
        }
    }
    return std::nullopt;
}

void UndoStore::remove(const UndoEntry& entry) {
    // Runs even when the list no longer holds the entry, for example after it was pruned.
    if (onRemoved) {
        onRemoved(entry);
    }
    std::erase_if(entries_, [&](const UndoEntry& stored) { return stored.isSameEntry(entry); });
}

void UndoStore::removeAll() {
    entries_.clear();
}

qsizetype UndoStore::count() {
    prune();
    return static_cast<qsizetype>(entries_.size());
}

} // namespace tazel
