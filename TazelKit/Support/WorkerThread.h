#pragma once

#include <QObject>
#include <QThread>

#include <memory>

namespace tazel {

// A thread with an event loop of its own and a context object that lives on it: work queued to
// `context()` runs on that thread. The context is destroyed on its own thread as the thread
// finishes, whatever was still queued to it (a queued deletion can be left behind when the loop
// ends first). Destroying the worker ends the thread's loop and waits for the thread.
class WorkerThread {
public:
    explicit WorkerThread(const QString& name);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    QObject* context() const { return context_.get(); }

private:
    QThread thread_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

} // namespace tazel
