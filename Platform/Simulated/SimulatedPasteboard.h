#pragma once

#include "Platform/Pasteboard.h"

namespace tazel {

class SimulatedDesktop;

// The simulated general clipboard. Like the platform's, only clearing raises the change count.
class SimulatedPasteboard : public Pasteboard {
public:
    explicit SimulatedPasteboard(SimulatedDesktop& desktop);

    qint64 changeCount() const override;
    std::optional<std::vector<PasteboardItem>> items() const override;
    qint64 clearContents() override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

    // Another application (the user, a clipboard manager) puts text on the clipboard.
    void setStringByOtherApp(const QString& text);
    // The clipboard reports no item list at all.
    void dropItemList();
    // How many writes (clearing included) were made, by anybody.
    int writes() const { return writes_; }

private:
    SimulatedDesktop& desktop_;
    qint64 changeCount_ = 1;
    std::optional<std::vector<PasteboardItem>> items_ = std::vector<PasteboardItem>{};
    int writes_ = 0;
};

} // namespace tazel
