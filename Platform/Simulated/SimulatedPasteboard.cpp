/*
 * Keeps the clipboard's items and counts changes and writes separately; a writer that means to
 * replace the contents clears first, since writing appends.
 */
#include "Platform/Simulated/SimulatedPasteboard.h"

#include "Platform/Simulated/SimulatedDesktop.h"

namespace tazel {

SimulatedPasteboard::SimulatedPasteboard(SimulatedDesktop& desktop) : desktop_(desktop) {
}

qint64 SimulatedPasteboard::changeCount() const {
    desktop_.settle();
    return changeCount_;
}

std::optional<std::vector<PasteboardItem>> SimulatedPasteboard::items() const {
    desktop_.settle();
    return items_;
}

qint64 SimulatedPasteboard::clearContents() {
    desktop_.settle();
    ++writes_;
    items_ = std::vector<PasteboardItem>{};
    return ++changeCount_;
}

bool SimulatedPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    desktop_.settle();
    ++writes_;
    // After dropItemList there is no list to append to, so a write starts a new one.
    if (!items_) {
        items_ = std::vector<PasteboardItem>{};
    }
    items_->insert(items_->end(), items.begin(), items.end());
    return true;
}

void SimulatedPasteboard::setStringByOtherApp(const QString& text) {
    PasteboardItem item;
    item.setString(PasteboardType::string, text);
    // The pair adds two to writes_ but one to the change count.
    clearContents();
    writeItems({item});
}

void SimulatedPasteboard::dropItemList() {
    items_.reset();
}

} // namespace tazel
