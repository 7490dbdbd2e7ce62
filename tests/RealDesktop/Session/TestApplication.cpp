/*
 * Runs a test window as a child process and talks to it in lines: a command goes to its standard
 * input, and answers come back on its standard output until "ok". The public methods build one
 * command line each and pass it to command(), which collects the answers through readLine(). Lines
 * the window prints by itself, "stalled" and "stopping", are picked up by waitForLine() instead.
 * Both read the same stream, so after arming a stall or a stop, wait for its line before sending
 * another command, or command() may take that line as an answer.
 */
#include "tests/RealDesktop/Session/TestApplication.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <csignal>
#include <sys/prctl.h>

namespace tazel::test {

namespace {

// Applies to each line read, not to a whole command: an answer of three lines may take up to three
// times as long.
constexpr int answerTimeoutMs = 10000;
constexpr int pumpSliceMs = 10;

} // namespace

std::unique_ptr<TestApplication> TestApplication::start(const QString& program, const QStringList& arguments,
                                                        QString& problem) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<TestApplication> app(new TestApplication);
    app->process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    app->process_.setProcessChannelMode(QProcess::SeparateChannels);
    app->process_.start(program, arguments);
    const std::optional<QByteArray> first = app->readLine(false);
    // A time-out or an early exit gives an empty optional, which also differs from "ready", so one
    // comparison covers every failure. Returning then destroys `app`, and its destructor ends the
    // program.
    if (first != QByteArray("ready")) {
        problem = program +
                  " did not show its window: " + QString::fromLocal8Bit(app->process_.readAllStandardError());
        return nullptr;
    }
    return app;
}

std::unique_ptr<TestApplication> TestApplication::startGtkFields(const QStringList& arguments,
                                                                 QString& problem) {
    return start(QStringLiteral(TAZEL_GTK_FIELDS), arguments, problem);
}

std::unique_ptr<TestApplication> TestApplication::startQtFields(QString& problem) {
    return startQtFields({}, problem);
}

std::unique_ptr<TestApplication> TestApplication::startQtFields(const QStringList& arguments,
                                                                QString& problem) {
    return start(QStringLiteral(TAZEL_QT_FIELDS), arguments, problem);
}

TestApplication::~TestApplication() {
    if (process_.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
        process_.kill();
        // Waits for the end so that the QProcess is not destroyed while its program still runs.
        process_.waitForFinished(answerTimeoutMs);
    }
}

std::optional<QByteArray> TestApplication::readLine(bool pumping) {
    const QDeadlineTimer deadline(answerTimeoutMs);
    // Buffered lines are looked for first, so what the window printed before it ended can still be
    // read.
    while (!process_.canReadLine()) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
            return std::nullopt;
        }
        if (pumping) {
            // The window may be asking this process meanwhile (for the clipboard it owns).
            QCoreApplication::processEvents(QEventLoop::AllEvents, pumpSliceMs);
            // Short turns between events and output keep a request to this process from waiting
            // much longer than one slice.
            process_.waitForReadyRead(pumpSliceMs);
        } else {
            // Any output wakes this, even part of a line; the loop then goes on with the time that
            // is left.
            process_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        }
    }
    return process_.readLine().trimmed();
}

std::optional<QList<QByteArray>> TestApplication::command(const QByteArray& line, bool pumping) {
    process_.write(line + '\n');
    // Pushes the command out here, since no event loop needs to be running to write it.
    process_.waitForBytesWritten(answerTimeoutMs);
    QList<QByteArray> answers;
    for (;;) {
        const std::optional<QByteArray> answer = readLine(pumping);
        if (!answer) {
            // The answers gathered so far are dropped: without "ok" the command counts as
            // unanswered.
            return std::nullopt;
        }
        if (*answer == "ok") {
            return answers;
        }
        answers << *answer;
    }
}

bool TestApplication::focus(const QString& field) {
    return command("focus " + field.toUtf8()).has_value();
}

bool TestApplication::present() {
    return command("present").has_value();
}

bool TestApplication::place(const QRect& frame) {
    return command("place " + QByteArray::number(frame.x()) + ' ' + QByteArray::number(frame.y()) + ' ' +
                   QByteArray::number(frame.width()) + ' ' + QByteArray::number(frame.height()))
        .has_value();
}

bool TestApplication::set(const QString& field, const QString& text) {
    // The text travels as base64 so that spaces and line breaks in it cannot split the command: "a
    // b" is sent as "YSBi". The field's name goes as it is and must contain neither.
    return command("set " + field.toUtf8() + ' ' + text.toUtf8().toBase64()).has_value();
}

bool TestApplication::setPlaceholder(const QString& field, const QString& text) {
    return command("placeholder " + field.toUtf8() + ' ' + text.toUtf8().toBase64()).has_value();
}

bool TestApplication::select(const QString& field, qsizetype from, qsizetype to) {
    return command("select " + field.toUtf8() + ' ' + QByteArray::number(from) + ' ' + QByteArray::number(to))
        .has_value();
}

std::optional<QString> TestApplication::value(const QString& field) {
    const auto answers = command("get " + field.toUtf8());
    if (!answers || answers->isEmpty()) {
        return std::nullopt;
    }
    const QList<QByteArray> words = answers->constFirst().split(' ');
    // Two words are enough because an empty text leaves no third one once the line is trimmed;
    // words.value(2) is then empty and so is the result. With a third word "aGk=" the result is
    // "hi".
    if (words.size() < 2 || words[0] != "value") {
        return std::nullopt;
    }
    return QString::fromUtf8(QByteArray::fromBase64(words.value(2)));
}

bool TestApplication::putOnClipboard(const std::vector<std::pair<QString, QByteArray>>& targets) {
    // Builds one line of type and base64 pairs, such as "clip text/plain aGk=" for the bytes "hi".
    QByteArray line = "clip";
    for (const auto& [mimeType, bytes] : targets) {
        line += ' ' + mimeType.toUtf8() + ' ' + bytes.toBase64();
    }
    return command(line).has_value();
}

std::optional<QByteArray> TestApplication::clipboardData(const QString& mimeType) {
    // Pumps events because this process may own the clipboard itself: the window would then wait
    // for its data while this process waits for the window.
    const auto answers = command("clipdata " + mimeType.toUtf8(), true);
    if (!answers || answers->isEmpty()) {
        return std::nullopt;
    }
    const QList<QByteArray> words = answers->constFirst().split(' ');
    if (words.size() < 2 || words[0] != "value") {
        return std::nullopt;
    }
    return QByteArray::fromBase64(words.value(2));
}

bool TestApplication::putImageOnClipboard(int width, int height) {
    return command("clipimage " + QByteArray::number(width) + ' ' + QByteArray::number(height)).has_value();
}

bool TestApplication::armStall(const QString& field, const QString& change, int nth) {
    // The kind of change comes before the field on the line, the reverse of the parameters.
    return command("stall " + change.toUtf8() + ' ' + field.toUtf8() + ' ' + QByteArray::number(nth))
        .has_value();
}

// Other lines are read and thrown away, and each of them starts the time-out anew.
bool TestApplication::waitForLine(const QByteArray& wanted) {
    for (;;) {
        const std::optional<QByteArray> line = readLine(true);
        if (!line) {
            return false;
        }
        if (*line == wanted) {
            return true;
        }
    }
}

bool TestApplication::waitForStall() {
    return waitForLine("stalled");
}

bool TestApplication::releaseStall() {
    // Events run here too, as the change that goes on may need this process before "ok" is
    // printed.
    return command("go", true).has_value();
}

bool TestApplication::armStop(const QString& field, const QString& change, int count) {
    return command("stop " + change.toUtf8() + ' ' + field.toUtf8() + ' ' + QByteArray::number(count))
        .has_value();
}

bool TestApplication::waitForStop() {
    // The line announces the stop, so the process may still be running when it is read.
    if (!waitForLine("stopping")) {
        return false;
    }
    // Stopped once the kernel says so: the state after the command's name in /proc/PID/stat.
    const QDeadlineTimer deadline(answerTimeoutMs);
    while (!deadline.hasExpired()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            // The name stands in parentheses and may itself hold spaces or a ")", so the last one
            // is searched for. In "1234 (fields) T 1" the state is two places after it, and T
            // means stopped by a signal.
            const qsizetype name = line.lastIndexOf(')');
            if (name >= 0 && line.mid(name + 2, 1) == "T") {
                return true;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, pumpSliceMs);
    }
    return false;
}

// Returns once the signal is sent, without checking the state as waitForStop does.
void TestApplication::stop() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP);
}

void TestApplication::resume() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
}

} // namespace tazel::test
