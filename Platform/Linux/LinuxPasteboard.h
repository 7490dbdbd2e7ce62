#pragma once

#include "Platform/Pasteboard.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>

class QClipboard;

namespace tazel {

class X11SelectionReader;

// The CLIPBOARD selection of an X11 session. It holds one item: every target the owner offers
// (ICCCM's bookkeeping targets such as TARGETS and TIMESTAMP aside) with the bytes it gives for it,
// a target whose conversion the owner refused listed without data. The plain-text type is the
// owner's UTF-8 text ("UTF8_STRING", else "text/plain;charset=utf-8" or "text/plain", else
// "STRING" in Latin-1); "x-kde-passwordManagerHint" is the concealed marker, written as "secret",
// the convention clipboard managers honour. Another client's clipboard is read over an X
// connection of this pasteboard's own, on the calling thread, so that a large clipboard is read
// off the main thread; what this program wrote is answered from memory. Writes go through
// QClipboard on the main thread and offer exactly the targets written: those without data are
// listed and refused, as their first owner refused them; the text is offered as "text/plain" with
// UTF8_STRING, STRING and TEXT, which Qt derives from it. The change count rises when this program
// clears the clipboard and whenever another client takes it (Qt hears that from XFixes), as on
// the platform the program was designed for. An X11 fact: what this program put on the clipboard
// goes when it quits, unless a clipboard manager takes it over (Qt hands it to one on an orderly
// exit, the ICCCM SAVE_TARGETS way). Any thread, one user at a time.
class LinuxPasteboard final : public QObject, public Pasteboard {
public:
    explicit LinuxPasteboard(QClipboard& clipboard);
    ~LinuxPasteboard() override;

    qint64 changeCount() const override;
    std::optional<std::vector<PasteboardItem>> items() const override;
    qint64 clearContents() override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;
    bool readsOnAnyThread() const override { return true; }

private:
    void ownerChanged();

    QClipboard& clipboard_;
    std::atomic<qint64> changeCount_{1};
    // This program emptied the clipboard: the owner's going away that follows is no change.
    bool clearedByUs_ = false;
    // This program owns the clipboard with `written_`.
    std::atomic<bool> owned_{false};
    mutable std::mutex writtenMutex_;
    std::vector<PasteboardItem> written_;
    mutable std::mutex readerMutex_;
    std::unique_ptr<X11SelectionReader> reader_;
};

} // namespace tazel
