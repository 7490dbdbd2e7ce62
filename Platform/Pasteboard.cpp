/*
 * Stores and looks up an item's data by type, and finds the clipboard's first plain text.
 */
#include "Platform/Pasteboard.h"

namespace tazel {

std::optional<QByteArray> PasteboardItem::dataForType(const QString& type) const {
    const auto found = data.find(type);
    if (found == data.end()) {
        return std::nullopt;
    }
    return found->second;
}

// New bytes for a known type keep its place in the order; a new type goes last.
void PasteboardItem::setData(const QString& type, const QByteArray& bytes) {
    if (!types.contains(type)) {
        types.append(type);
    }
    data[type] = bytes;
}

std::optional<QString> Pasteboard::string() const {
    const auto all = items();
    if (!all) {
        return std::nullopt;
    }
    for (const PasteboardItem& item : *all) {
        // An item that lists plain text without data is passed over.
        if (const auto bytes = item.dataForType(PasteboardType::string)) {
            return QString::fromUtf8(*bytes);
        }
    }
    return std::nullopt;
}

} // namespace tazel
