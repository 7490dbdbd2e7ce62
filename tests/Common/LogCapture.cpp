#include "tests/Common/LogCapture.h"

namespace tazel::test {

namespace {

std::mutex activeMutex;
LogCapture* active = nullptr;

} // namespace

LogCapture::LogCapture() {
    const std::lock_guard lock(activeMutex);
    m_outer = active;
    active = this;
    m_previousHandler = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture() {
    const std::lock_guard lock(activeMutex);
    qInstallMessageHandler(m_previousHandler);
    active = m_outer;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::lock_guard lock(activeMutex);
    if (active == nullptr) {
        return;
    }
    const std::lock_guard entriesLock(active->m_mutex);
    active->m_entries.push_back(
        LogEntry{QString::fromUtf8(context.category ? context.category : "default"), type, message});
}

std::vector<LogEntry> LogCapture::entries() const {
    const std::lock_guard lock(m_mutex);
    return m_entries;
}

std::vector<LogEntry> LogCapture::entries(const QString& category) const {
    std::vector<LogEntry> matching;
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
    const std::lock_guard lock(m_mutex);
    m_entries.clear();
}

} // namespace tazel::test
