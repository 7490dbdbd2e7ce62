#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace tazel {

namespace PasteboardType {
// Plain text in UTF-8.
inline const QString string = QStringLiteral("public.utf8-plain-text");
// The published marker that tells clipboard managers not to record an item (empty data).
inline const QString concealed = QStringLiteral("org.nspasteboard.ConcealedType");
} // namespace PasteboardType

// One clipboard item: its types in order, and the data of each type that could be read (a type
// listed without data could not be read).
struct PasteboardItem {
    QStringList types;
    std::map<QString, QByteArray> data;

    std::optional<QByteArray> dataForType(const QString& type) const;
    void setData(const QString& type, const QByteArray& bytes);
    void setString(const QString& type, const QString& text) { setData(type, text.toUtf8()); }
};

// The general clipboard. Every write (clearing included) raises the change count, which is the one
// way to tell whether somebody else wrote in between. Used by one user at a time.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual qint64 changeCount() const = 0;
    // The items, or nothing when the clipboard has no item list.
    virtual std::optional<std::vector<PasteboardItem>> items() const = 0;
    // Empties the clipboard; answers the new change count.
    virtual qint64 clearContents() = 0;
    // Adds the items in one write; false when the write failed.
    virtual bool writeItems(const std::vector<PasteboardItem>& items) = 0;
    // Whether `items()` may be asked on any thread, so that a large clipboard is read off the main
    // thread (it waits on the clipboard's owner); otherwise it is asked on the main thread only.
    virtual bool readsOnAnyThread() const { return false; }

    // The text of the first item that holds plain text, or nothing.
    std::optional<QString> string() const;
};

} // namespace tazel
