#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace tazel {

// The X server going away under the program (the session ends, the server crashes or is killed).
// Qt's xcb platform then says "The X11 connection broke" and calls exit(1) from inside the event
// loop: the stack of `main` is never unwound, and the static objects would go while the program's
// own threads still run. While this lives, Qt's messages pass through a handler of its own (and
// on to the one before it); on that message it ends the program in order, on the main thread:
// `stopThreads` stops and joins the threads (it must not run the event loop, which would ask the
// broken connection again), and the process ends with status 1 at once, without destructors.
// One at a time, made on the main thread.
class DisplayLoss {
public:
    explicit DisplayLoss(std::function<void()> stopThreads);
    ~DisplayLoss();
    DisplayLoss(const DisplayLoss&) = delete;
    DisplayLoss& operator=(const DisplayLoss&) = delete;

private:
    // Whether a message of Qt's says that the connection to the X server is gone.
    static bool saysTheServerIsGone(QtMsgType type, const QString& message);
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    [[noreturn]] void end();
    // A line of the program's own while Qt's message is handled: Qt hands a message logged from
    // within a handler straight to the standard error, without its area and time, so it goes to
    // the handler before this one as any other line of the area would.
    void log(const char* message) const;

    std::function<void()> stopThreads_;
    QtMessageHandler previous_ = nullptr;
};

} // namespace tazel
