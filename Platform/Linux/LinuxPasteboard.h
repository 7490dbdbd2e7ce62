#pragma once

#include "Platform/Pasteboard.h"

#include <QObject>

#include <atomic>

class QClipboard;

namespace tazel {

// The CLIPBOARD selection of an X11 session through QClipboard. It holds one item: every target
// the owner offers, read as bytes ("text/plain;charset=utf-8" or "text/plain" as the plain-text
// type, "x-kde-passwordManagerHint" as the concealed marker, written as "secret", the convention
// clipboard managers honour). The change count rises when this program clears the clipboard and
// whenever another client takes it (Qt hears that from XFixes), as on the platform the program was
// designed for. An X11 fact: what this program put on the clipboard goes when it quits, unless a
// clipboard manager took it over. Any thread; the clipboard itself is used on the main thread.
class LinuxPasteboard final : public QObject, public Pasteboard {
public:
    explicit LinuxPasteboard(QClipboard& clipboard);

    qint64 changeCount() const override;
    std::optional<std::vector<PasteboardItem>> items() const override;
    qint64 clearContents() override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

    // The platform's type of a MIME type of the clipboard, and back.
    static QString typeOf(const QString& mimeType, const QStringList& offered);
    static QString mimeTypeOf(const QString& type);

private:
    void ownerChanged();

    QClipboard& clipboard_;
    std::atomic<qint64> changeCount_{1};
    // This program emptied the clipboard: the owner's going away that follows is no change.
    bool clearedByUs_ = false;
};

} // namespace tazel
