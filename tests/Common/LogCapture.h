#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <vector>

namespace tazel::test {

struct LogEntry {
    QString category; // the full category name, e.g. "com.hethan.vossel.engine"
    QtMsgType type;
    QString message;
};

// Records every Qt log message (any thread) while it lives, instead of printing it. Captures may
// nest; the innermost one records. The previous handler is restored on destruction.
//
//     LogCapture log;
//     ...;
//     EXPECT_TRUE(log.contains("com.hethan.vossel.engine", QtWarningMsg, u"Rejected"));
class LogCapture {
public:
    LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture();

    std::vector<LogEntry> entries() const;
    // Entries of one category.
    std::vector<LogEntry> entries(const QString& category) const;
    // Whether an entry of that category and type has a message containing `part`.
    bool contains(const QString& category, QtMsgType type, QStringView part) const;
    // Whether any entry's message contains `part`.
    bool anyMessageContains(QStringView part) const;
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
    LogCapture* outer_;
    QtMessageHandler previousHandler_;
};

} // namespace tazel::test
