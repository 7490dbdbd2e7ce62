/*
 * Installs a process-wide Qt message handler and stores what it receives in the innermost living
 * capture. Captures form a stack linked through outer_ with active at its top, so they must be
 * destroyed in the reverse order of their creation. One global lock guards the stack and each
 * capture has its own for its entries; handle takes the global one first.
 */
#include "tests/Common/LogCapture.h"

namespace tazel::test {

namespace {

std::mutex activeMutex;
LogCapture* active = nullptr;

} // namespace

LogCapture::LogCapture() {
    const std::lock_guard lock(activeMutex);
    outer_ = active;
    active = this;
    previousHandler_ = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture() {
    const std::lock_guard lock(activeMutex);
    qInstallMessageHandler(previousHandler_);
    active = outer_;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::lock_guard lock(activeMutex);
    // A thread already on its way into the handler can arrive after the last capture is gone; its
    // message is dropped.
    if (active == nullptr) {
        return;
    }
    const std::lock_guard entriesLock(active->mutex_);
    active->entries_.push_back(
        LogEntry{QString::fromUtf8(context.category ? context.category : "default"), type, message});
}

std::vector<LogEntry> LogCapture::entries() const {
    const std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<LogEntry> LogCapture::entries(const QString& category) const {
    std::vector<LogEntry> matching;
    // The loop walks a copy, so logging from other threads goes on meanwhile.
    for (const LogEntry& entry : entries()) {
        if (entry.category == category) {
            matching.push_back(entry);
        }
    }
    return matching;
}

bool LogCapture::contains(const QString& category, QtMsgType type, QStringView part) const {
    for (const LogEntry& entry : entries(category)) {
        if (entry.type == type && entry.message.contains(part)) {
            return true;
        }
    }
    return false;
}

bool LogCapture::anyMessageContains(QStringView part) const {
    for (const LogEntry& entry : entries()) {
        if (entry.message.contains(part)) {
            return true;
        }
    }
    return false;
}

void LogCapture::clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace tazel::test
