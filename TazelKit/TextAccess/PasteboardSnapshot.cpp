/*
 * Copies the clipboard's items with their bytes into memory, so that they can be rebuilt as new
 * items after the clipboard has been used for something else.
 */
#include "TazelKit/TextAccess/PasteboardSnapshot.h"

#include "TazelKit/Support/Async/ThreadPool.h"

namespace tazel {

PasteboardSnapshot::PasteboardSnapshot(const Pasteboard& pasteboard) {
    const auto all = pasteboard.items();
    // Items that cannot be read give an empty snapshot, the same as an empty clipboard; restoring
    // it only clears.
    if (!all) {
        return;
    }
    for (const PasteboardItem& item : *all) {
        Item saved;
        saved.types = item.types;
        for (const QString& type : item.types) {
            if (const auto bytes = item.dataForType(type)) {
                saved.data.emplace_back(type, *bytes);
            }
        }
        items.push_back(std::move(saved));
    }
}

Task<PasteboardSnapshot> PasteboardSnapshot::take(const Pasteboard& pasteboard) {
    if (pasteboard.readsOnAnyThread()) {
        co_await resumeOn(ThreadPool::shared());
    }
    co_return PasteboardSnapshot(pasteboard);
}

void PasteboardSnapshot::restore(Pasteboard& pasteboard) const {
    pasteboard.clearContents();
    if (items.empty()) {
        return;
    }
    std::vector<PasteboardItem> rebuilt;
    rebuilt.reserve(items.size());
    for (const Item& saved : items) {
        PasteboardItem item;
        // The full list of names goes in first, so a type whose bytes were not given is still
        // listed in its place.
        item.types = saved.types;
        for (const auto& [type, bytes] : saved.data) {
            item.setData(type, bytes);
        }
        rebuilt.push_back(std::move(item));
    }
    pasteboard.writeItems(rebuilt);
}

} // namespace tazel
