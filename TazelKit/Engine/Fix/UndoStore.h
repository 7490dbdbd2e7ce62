#pragma once

#include "TazelKit/Engine/Fix/UndoEntry.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tazel {

// The short list of edits that can be taken back: at most `capacity` entries, none older than
// `retention` seconds by the wall clock; old entries are forgotten whenever the store is read or
// written. Main thread only; nothing is persisted.
class UndoStore {
public:
    using Now = std::function<std::chrono::system_clock::time_point()>;

    // `now` defaults to the wall clock.
    UndoStore(qsizetype capacity, double retention, Now now = {});

    // Called with an entry given to `remove`, before it leaves the list; not by `removeAll`.
    std::function<void(const UndoEntry&)> onRemoved;

    qsizetype capacity() const { return capacity_; }
    double retention() const { return retention_; }

    void push(UndoEntry entry);
    // The newest entry.
    std::optional<UndoEntry> latest();
    // The newest entry of the given field: by element when both it and the entry's capture have
    // one, otherwise by the application's bundle identifier ("unknown" when there is none).
    std::optional<UndoEntry> entry(const AXElement& element, const QString& bundleID);
    // Tells `onRemoved`, then takes this entry (and its copies) out of the list.
    void remove(const UndoEntry& entry);
    void removeAll();
    qsizetype count();

private:
    void prune();

    qsizetype capacity_;
    double retention_;
    std::vector<UndoEntry> entries_;
    Now now_;
};

} // namespace tazel
