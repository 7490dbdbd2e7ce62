#include "Platform/Linux/LinuxPasteboard.h"

#include "Platform/Linux/X11SelectionReader.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QMimeData>
#include <QThread>

#include <map>

namespace tazel {

namespace {

using namespace std::chrono_literals;

const QString textPlain = QStringLiteral("text/plain");
const QString latin1Text = QStringLiteral("STRING");
const QString passwordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
// The owner's UTF-8 text, in the order of preference.
const QStringList utf8TextTargets{QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"),
                                  textPlain};
// Text targets Qt answers from the "text/plain" format of its own.
const QStringList derivedTextTargets{QStringLiteral("UTF8_STRING"), latin1Text, QStringLiteral("TEXT")};

// How long the owner may take to answer one conversion (or one step of a large one): an image
// owner encodes the image for each, which takes a while for a large one on a busy machine.
constexpr auto ownerPatience = 5000ms;

// The owner's text in UTF-8, from its first UTF-8 target with data, else from Latin-1 STRING.
std::optional<QByteArray> utf8Text(const std::vector<X11SelectionReader::Target>& targets) {
    const auto dataOf = [&](const QString& name) -> std::optional<QByteArray> {
        for (const X11SelectionReader::Target& target : targets) {
            if (target.name == name) {
                return target.data;
            }
        }
        return std::nullopt;
    };
    for (const QString& name : utf8TextTargets) {
        if (const auto bytes = dataOf(name)) {
            return bytes;
        }
    }
    if (const auto bytes = dataOf(latin1Text)) {
        return QString::fromLatin1(*bytes).toUtf8();
    }
    return std::nullopt;
}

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

// The formats offered, in order, with their data. A format without data is listed, and Qt answers
// a request for it without setting the property, which readers take for a refusal.
class OfferedMimeData final : public QMimeData {
public:
    void offer(const QString& format, const std::optional<QByteArray>& bytes) {
        if (formats_.contains(format)) {
            return; // the first item's wins
        }
        formats_.append(format);
        if (bytes) {
            data_[format] = *bytes;
        }
    }
    bool isEmpty() const { return formats_.isEmpty(); }

    QStringList formats() const override { return formats_; }
    bool hasFormat(const QString& format) const override { return data_.contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override {
        const auto found = data_.find(format);
        return found == data_.end() ? QVariant() : QVariant(found->second);
    }

private:
    QStringList formats_;
    std::map<QString, QByteArray> data_;
};

} // namespace

LinuxPasteboard::LinuxPasteboard(QClipboard& clipboard)
    : clipboard_(clipboard)
    , reader_(X11SelectionReader::open()) {
    connect(&clipboard_, &QClipboard::dataChanged, this, [this] { ownerChanged(); });
}

LinuxPasteboard::~LinuxPasteboard() = default;

void LinuxPasteboard::ownerChanged() {
    if (clipboard_.ownsClipboard()) {
        return; // our own write, counted as it was made
    }
    owned_ = false;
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
    if (owned_) {
        // Qt answers other clients from the main thread: asking it from there would wait on itself.
        const std::lock_guard lock(writtenMutex_);
        return written_;
    }
    const std::lock_guard lock(readerMutex_);
    if (!reader_) {
        return std::nullopt;
    }
    const auto targets = reader_->read("CLIPBOARD", ownerPatience);
    if (!targets) {
        return std::nullopt;
    }
    if (targets->empty()) {
        return std::vector<PasteboardItem>{};
    }
    PasteboardItem item;
    if (const std::optional<QByteArray> text = utf8Text(*targets)) {
        item.setData(PasteboardType::string, *text);
    }
    for (const X11SelectionReader::Target& target : *targets) {
        const QString type = target.name == passwordManagerHint ? PasteboardType::concealed : target.name;
        if (!item.types.contains(type)) {
            item.types.append(type);
        }
        if (target.data) {
            item.data[type] = *target.data;
        }
    }
    return std::vector<PasteboardItem>{item};
}

qint64 LinuxPasteboard::clearContents() {
    return onMainThread([this] {
        clearedByUs_ = true;
        owned_ = false;
        clipboard_.clear(QClipboard::Clipboard);
        return ++changeCount_;
    });
}

bool LinuxPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    return onMainThread([this, &items] {
        auto data = std::make_unique<OfferedMimeData>();
        for (const PasteboardItem& item : items) {
            for (const QString& type : item.types) {
                const std::optional<QByteArray> bytes = item.dataForType(type);
                if (type == PasteboardType::string) {
                    data->offer(textPlain, bytes);
                } else if (type == PasteboardType::concealed) {
                    data->offer(passwordManagerHint, QByteArrayLiteral("secret"));
                } else if (!derivedTextTargets.contains(type)) {
                    data->offer(type, bytes);
                }
            }
        }
        if (data->isEmpty()) {
            return true; // nothing to offer: the clipboard stays empty
        }
        clearedByUs_ = false;
        {
            const std::lock_guard lock(writtenMutex_);
            written_ = items;
        }
        clipboard_.setMimeData(data.release(), QClipboard::Clipboard);
        owned_ = clipboard_.ownsClipboard();
        return owned_.load();
    });
}

} // namespace tazel
