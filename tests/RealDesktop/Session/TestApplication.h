#pragma once

#include <QProcess>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tazel::test {

// One of the test windows (apps/gtk-fields.c, apps/QtFields.cpp), driven through its standard
// input: each command waits for the window's "ok", at most a few seconds.
class TestApplication {
public:
    // Starts the program and waits until its window is shown; nothing with `problem` set.
    static std::unique_ptr<TestApplication> start(const QString& program, const QStringList& arguments,
                                                  QString& problem);
    // The GTK window (fields entry, view, password) and the Qt window (fields line, edit: a
    // QTextEdit, plain: a QPlainTextEdit).
    static std::unique_ptr<TestApplication> startGtkFields(const QStringList& arguments, QString& problem);
    static std::unique_ptr<TestApplication> startQtFields(QString& problem);
    // The Qt window with `arguments` ("main-window": a QMainWindow at the top).
    static std::unique_ptr<TestApplication> startQtFields(const QStringList& arguments, QString& problem);
    ~TestApplication();

    qint32 pid() const { return static_cast<qint32>(process_.processId()); }

    bool focus(const QString& field);
    bool present();
    // Asks the window manager to give the window this place and size on the screen (GTK window
    // only; it stays as large as its widgets need).
    bool place(const QRect& frame);
    bool set(const QString& field, const QString& text);
    // An entry's placeholder text (GTK window only); none when empty.
    bool setPlaceholder(const QString& field, const QString& text);
    // Selects [from, to) in the toolkit's own offsets (GTK: characters, Qt: UTF-16 units).
    bool select(const QString& field, qsizetype from, qsizetype to);
    // The field's text as the toolkit itself holds it; nothing when the window did not answer.
    std::optional<QString> value(const QString& field);

    // Takes the clipboard with these targets (MIME type, bytes), and reads a target of it.
    bool putOnClipboard(const std::vector<std::pair<QString, QByteArray>>& targets);
    std::optional<QByteArray> clipboardData(const QString& mimeType);
    // Takes the clipboard with a width x height image (the GTK window: offered in every format GTK
    // writes, each encoded when first asked for and answered with the same bytes from then on).
    bool putImageOnClipboard(int width, int height);

    // Makes the next change of the field's text of the kind ("insert" or "delete") stall inside the
    // change, as a busy application would, until `releaseStall`; with `nth`, the nth next one (the
    // ones before it pass).
    bool armStall(const QString& field, const QString& change, int nth = 1);
    // Waits, running this process's events, until the window has stalled in the armed change.
    bool waitForStall();
    // Lets the stalled change go on.
    bool releaseStall();
    // Makes the window stop itself (SIGSTOP) once it has taken the `count`-th change of the kind
    // ("insert" or "delete") of the field's text, as an application the system pauses between two
    // requests; `resume` lets it go on.
    bool armStop(const QString& field, const QString& change, int count);
    // Waits, running this process's events, until the window has stopped itself.
    bool waitForStop();

    // Stops and resumes the process (SIGSTOP / SIGCONT).
    void stop();
    void resume();

private:
    TestApplication() = default;
    // Sends a command; answers the lines printed before "ok", or nothing on a time-out. `pumping`
    // runs this process's events while it waits.
    std::optional<QList<QByteArray>> command(const QByteArray& line, bool pumping = false);
    std::optional<QByteArray> readLine(bool pumping);
    // Reads lines, running this process's events, until one is `wanted`; false on a time-out.
    bool waitForLine(const QByteArray& wanted);

    QProcess process_;
};

} // namespace tazel::test
