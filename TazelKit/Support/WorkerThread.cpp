#include "TazelKit/Support/WorkerThread.h"

namespace tazel {

WorkerThread::WorkerThread(const QString& name) {
    thread_.setObjectName(name);
    context_->moveToThread(&thread_);
    // Emitted on the thread itself, after its loop has ended and before it stops: the one moment
    // that every thread that started passes and nothing can still be delivered to the context.
    QObject::connect(&thread_, &QThread::finished, [this] { context_.reset(); });
    thread_.start();
}

WorkerThread::~WorkerThread() {
    thread_.quit();
    thread_.wait();
}

} // namespace tazel
