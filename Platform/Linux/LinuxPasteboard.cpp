#include "Platform/Linux/LinuxPasteboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QMimeData>
#include <QThread>

namespace tazel {

namespace {

const QString utf8Text = QStringLiteral("text/plain;charset=utf-8");
const QString plainText = QStringLiteral("text/plain");
const QString passwordManagerHint = QStringLiteral("x-kde-passwordManagerHint");

// Runs `work` on the main thread, where QClipboard lives, and answers its result.
template <typename Work>
auto onMainThread(Work work) -> decltype(work()) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        return work();
    }
    decltype(work()) result{};
    QMetaObject::invokeMethod(
        application, [&] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
}

// Qt's own conversions, which are no target of the owner's.
bool isQtInternal(const QString& mimeType) {
    return mimeType.startsWith(QStringLiteral("application/x-qt-"));
}

} // namespace

LinuxPasteboard::LinuxPasteboard(QClipboard& clipboard) : clipboard_(clipboard) {
    connect(&clipboard_, &QClipboard::dataChanged, this, [this] { ownerChanged(); });
}

QString LinuxPasteboard::typeOf(const QString& mimeType, const QStringList& offered) {
    if (mimeType == utf8Text || (mimeType == plainText && !offered.contains(utf8Text))) {
        return PasteboardType::string;
    }
    if (mimeType == passwordManagerHint) {
        return PasteboardType::concealed;
    }
    return mimeType;
}

QString LinuxPasteboard::mimeTypeOf(const QString& type) {
    if (type == PasteboardType::string) {
        return utf8Text;
    }
    if (type == PasteboardType::concealed) {
        return passwordManagerHint;
    }
    return type;
}

void LinuxPasteboard::ownerChanged() {
    if (clipboard_.ownsClipboard()) {
        return; // our own write, counted as it was made
    }
    if (clearedByUs_ && clipboard_.mimeData() != nullptr && clipboard_.mimeData()->formats().isEmpty()) {
        return; // still the emptiness we left
    }
    clearedByUs_ = false;
    ++changeCount_;
}

qint64 LinuxPasteboard::changeCount() const {
    return changeCount_;
}

std::optional<std::vector<PasteboardItem>> LinuxPasteboard::items() const {
    return onMainThread([this] {
        const QMimeData* data = clipboard_.mimeData();
        if (data == nullptr) {
            return std::optional<std::vector<PasteboardItem>>();
        }
        const QStringList offered = data->formats();
        if (offered.isEmpty()) {
            return std::optional(std::vector<PasteboardItem>{});
        }
        PasteboardItem item;
        for (const QString& mimeType : offered) {
            if (isQtInternal(mimeType)) {
                continue;
            }
            const QString type = typeOf(mimeType, offered);
            if (item.types.contains(type)) {
                continue;
            }
            const QByteArray bytes = data->data(mimeType);
            item.types.append(type);
            if (!bytes.isNull()) {
                item.data[type] = bytes;
            }
        }
        return std::optional(std::vector<PasteboardItem>{item});
    });
}

qint64 LinuxPasteboard::clearContents() {
    return onMainThread([this] {
        clearedByUs_ = true;
        clipboard_.clear(QClipboard::Clipboard);
        return ++changeCount_;
    });
}

bool LinuxPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    return onMainThread([this, &items] {
        auto data = std::make_unique<QMimeData>();
        for (const PasteboardItem& item : items) {
            for (const QString& type : item.types) {
                const auto bytes = item.dataForType(type);
                const QString mimeType = mimeTypeOf(type);
                if (!bytes || data->hasFormat(mimeType)) {
                    continue; // a type without data cannot be offered; the first item's wins
                }
                if (type == PasteboardType::string) {
                    data->setText(QString::fromUtf8(*bytes)); // also as UTF8_STRING and STRING
                    data->setData(mimeType, *bytes);
                } else if (type == PasteboardType::concealed) {
                    data->setData(mimeType, QByteArrayLiteral("secret"));
                } else {
                    data->setData(mimeType, *bytes);
                }
            }
        }
        if (data->formats().isEmpty()) {
            return true; // nothing to offer: the clipboard stays empty
        }
        clearedByUs_ = false;
        clipboard_.setMimeData(data.release(), QClipboard::Clipboard);
        return clipboard_.ownsClipboard();
    });
}

} // namespace tazel
