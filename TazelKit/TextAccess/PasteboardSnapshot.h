#pragma once

#include "Platform/Pasteboard.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace tazel {

// The user's clipboard as it was: every item with every type whose data could be read.
struct PasteboardSnapshot {
    struct Item {
        std::vector<std::pair<QString, QByteArray>> data; // type and data, in the item's type order
    };

    std::vector<Item> items;

    explicit PasteboardSnapshot(const Pasteboard& pasteboard);

    // Clears the clipboard and, when the snapshot holds items, writes them back in one write.
    void restore(Pasteboard& pasteboard) const;
};

} // namespace tazel
