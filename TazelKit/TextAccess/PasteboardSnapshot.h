#pragma once

#include "Platform/Pasteboard.h"
#include "TazelKit/Support/Async/Task.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace tazel {

// The user's clipboard as it was: every item with every type whose data could be read. Types the
// owner listed but refused to give are remembered by name, so that the clipboard put back offers
// exactly what its first owner offered (and refuses them as it did).
struct PasteboardSnapshot {
    struct Item {
        std::vector<std::pair<QString, QByteArray>> data; // type and data, in the item's type order
        QStringList types;                                // every type listed, in order
    };

    std::vector<Item> items;

    // Reads the clipboard on the calling thread.
    explicit PasteboardSnapshot(const Pasteboard& pasteboard);
    // Reads the clipboard off the main thread where the pasteboard allows (its owner may take a
    // while to give a large clipboard), so that the caller's thread goes on meanwhile.
    static Task<PasteboardSnapshot> take(const Pasteboard& pasteboard);

    // Clears the clipboard and, when the snapshot holds items, writes them back in one write.
    void restore(Pasteboard& pasteboard) const;
};

} // namespace tazel
