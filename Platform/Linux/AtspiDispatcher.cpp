/*
 * Runs jobs from other threads one after another on a thread that owns a GLib main context.
 * `enqueue` puts a job in `jobs_` and attaches an idle source, whose `drain` empties the queue.
 * `run` waits until its job has returned, `awaitExchange` until an answer arrives some time after
 * that. Caller and job share a `Pending`, which lives until both have let go of it. `mutex_`
 * guards the queue, the stop flag, the awaited exchanges and the unresponsive peers, and is not
 * held while a job runs.
 */
#include "Platform/Linux/AtspiDispatcher.h"

#include "Platform/Linux/AtspiConnections.h"

#include <atspi/atspi.h>

#include <QtGlobal>

#include <atomic>
#include <future>

namespace tazel {

namespace {

std::atomic<bool> dispatcherExists{false};

} // namespace

// `mutex` guards the flags. `abandoned` is set by a caller of `run` that gave up, and by the
// ending loop to wake callers of `awaitExchange`.
struct AtspiDispatcher::Pending {
    std::mutex mutex;
    std::condition_variable finished;
    bool started = false; // the thread took the job: a time-out after this is the peer's doing
    bool abandoned = false;
    bool done = false;
};

AtspiDispatcher::AtspiDispatcher(std::chrono::milliseconds timeout) : timeout_(timeout) {
    if (dispatcherExists.exchange(true)) {
        qFatal("AtspiDispatcher: libatspi is process-wide; only one dispatcher may exist");
    }
    std::promise<bool> started;
    std::future<bool> ready = started.get_future();
    thread_ = std::thread([this, &started] { loop(started); });
    // Blocks until `loop` has tried the bus and set `context_` and `mainLoop_`, which `enqueue`
    // and the destructor then read. It also keeps the local promise alive until the thread has
    // used it.
    connected_ = ready.get();
}

AtspiDispatcher::~AtspiDispatcher() {
    // Quitting is itself a job, so jobs queued earlier run first, and the loop is sure to be
    // running: a quit before g_main_loop_run would have no effect.
    post([this] { g_main_loop_quit(static_cast<GMainLoop*>(mainLoop_)); });
    if (onThread()) {
        thread_.detach(); // the last user let go from a job on the thread itself
    } else {
        thread_.join();
    }
    dispatcherExists = false;
}

void AtspiDispatcher::loop(std::promise<bool>& started) {
    auto* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    context_ = context;
    // libatspi attaches its connections, the accessibility bus and the direct one to each
    // application, to the process's default context; they must all live on this thread's own
    // context instead, away from the Qt main loop.
    AtspiConnections::attachTo(context);
    const bool connected = atspi_init() == 0 && atspi_get_a11y_bus() != nullptr;
    if (connected) {
        if (!AtspiConnections::hookReached()) {
            qWarning("AT-SPI: connections to applications cannot be kept off the main thread; "
                     "their replies may be lost to it");
        }
        atspi_set_main_context(context);
        const int milliseconds = static_cast<int>(timeout_.count());
        atspi_set_timeout(milliseconds, milliseconds);
    }
    auto* loop = g_main_loop_new(context, FALSE);
    mainLoop_ = loop;
    started.set_value(connected);

    g_main_loop_run(loop);

    std::vector<std::weak_ptr<Pending>> unanswered;
    {
        // Setting the flag and taking the list under one lock leaves no gap: an exchange is either
        // in the list and woken below, or it sees `stopping_` and returns false.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        unanswered.swap(exchanges_);
    }
    // Nobody will receive the answers still awaited: their callers stop waiting now.
    for (const auto& weak : unanswered) {
        if (const auto pending = weak.lock()) {
            {
                std::lock_guard lock(pending->mutex);
                pending->abandoned = true;
            }
            pending->finished.notify_all();
        }
    }
    drain();
    AtspiConnections::attachTo(nullptr);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

void AtspiDispatcher::post(Job job) {
    enqueue(std::move(job));
}

void AtspiDispatcher::enqueue(Job job) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        return;
    }
    jobs_.push_back(std::move(job));
    if (drainScheduled_) {
        return;
    }
    // One source serves the whole queue. Jobs added while it is pending are picked up by the same
    // `drain`, which clears the flag under the lock when it finds the queue empty.
    drainScheduled_ = true;
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(&AtspiDispatcher::drainSource), this,
                          nullptr);
    g_source_attach(source, static_cast<GMainContext*>(context_));
    g_source_unref(source);
}

int AtspiDispatcher::drainSource(void* self) {
    static_cast<AtspiDispatcher*>(self)->drain();
    return G_SOURCE_REMOVE;
}

void AtspiDispatcher::drain() {
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                drainScheduled_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

bool AtspiDispatcher::inUnresponsiveSpell(const std::string& peer) {
    std::lock_guard lock(mutex_);
    const auto found = unresponsiveUntil_.find(peer);
    if (found == unresponsiveUntil_.end()) {
        return false;
    }
    if (std::chrono::steady_clock::now() < found->second) {
        return true;
    }
    unresponsiveUntil_.erase(found);
    return false;
}

void AtspiDispatcher::markUnresponsive(const std::string& peer) {
    if (!peer.empty()) {
        std::lock_guard guard(mutex_);
        // A peer marked at second 10 of the steady clock is refused until second 13; changes of
        // the system time do not matter.
        unresponsiveUntil_[peer] = std::chrono::steady_clock::now() + unresponsiveSpell;
    }
}

bool AtspiDispatcher::run(const std::string& peer, Job job) {
    if (onThread()) {
        job();
        return true;
    }
    if (inUnresponsiveSpell(peer)) {
        return false;
    }
    auto pending = std::make_shared<Pending>();
    enqueue([pending, job = std::move(job)] {
        {
            std::lock_guard lock(pending->mutex);
            // The caller has already been told that the call failed, so its job must not run late.
            if (pending->abandoned) {
                return;
            }
            pending->started = true;
        }
        job();
        {
            std::lock_guard lock(pending->mutex);
            pending->done = true;
        }
        pending->finished.notify_all();
    });
    std::unique_lock lock(pending->mutex);
    if (pending->finished.wait_for(lock, timeout_, [&] { return pending->done; })) {
        return true;
    }
    pending->abandoned = true;
    const bool started = pending->started;
    lock.unlock();
    // A job still queued behind a call into another application says nothing of this one.
    if (started) {
        markUnresponsive(peer);
    }
    return false;
}

bool AtspiDispatcher::awaitExchange(const std::string& peer,
                                    std::function<void(std::function<void()> settled)> begin,
                                    std::chrono::milliseconds patience) {
    if (onThread()) {
        qWarning("AT-SPI: an exchange cannot wait on the thread that receives its answer");
        return false;
    }
    if (inUnresponsiveSpell(peer)) {
        return false;
    }
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return false;
        }
        // Drops exchanges that nobody holds any more, so that the list does not grow for the life
        // of the dispatcher.
        std::erase_if(exchanges_, [](const std::weak_ptr<Pending>& weak) { return weak.expired(); });
        exchanges_.push_back(pending);
    }
    const auto settled = [this, pending, peer] {
        {
            std::lock_guard lock(pending->mutex);
            pending->done = true;
        }
        pending->finished.notify_all();
        std::lock_guard lock(mutex_);
        unresponsiveUntil_.erase(peer); // it answers again
    };
    enqueue([begin = std::move(begin), settled, pending] {
        {
            std::lock_guard lock(pending->mutex);
            pending->started = true;
        }
        begin(settled);
    });
    std::unique_lock lock(pending->mutex);
    // The return of `begin` does not end this wait; `settled` does, or the loop ending. In the
    // latter case `done` is false, and the peer is not marked, since the silence is not its doing.
    if (pending->finished.wait_for(lock, patience, [&] { return pending->done || pending->abandoned; })) {
        return pending->done;
    }
    const bool started = pending->started;
    lock.unlock();
    if (started) {
        markUnresponsive(peer);
    }
    return false;
}

} // namespace tazel
