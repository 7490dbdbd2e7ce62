/*
 * Keeps pending timers in ordered maps, one per time line, and fires them from a single thread.
 * schedule inserts an entry under the mutex and signals an eventfd; the thread wakes from poll,
 * takes out the due callbacks, arms each timerfd for the earliest deadline left and runs the
 * callbacks with the mutex released. The destructor sets stopping, wakes the thread and joins it,
 * so a timer callback must not destroy the clock.
 */
#include "TazelKit/Support/Async/SystemClock.h"

#include "TazelKit/Support/Async/AsyncLog.h"

#include <array>
#include <cerrno>
#include <ctime>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

namespace tazel {

namespace {

clockid_t clockId(ClockKind kind) {
    return kind == ClockKind::uptime ? CLOCK_MONOTONIC : CLOCK_BOOTTIME;
}

Duration read(clockid_t id) {
    timespec now{};
    clock_gettime(id, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A file descriptor closed on destruction.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

// State held by both the clock and its thread. Timer handles refer to it weakly, so cancelling one
// after the clock is gone does nothing.
struct SystemClock::Shared {
    std::mutex mutex;
    // Makes keys unique: two timers with the same deadline on one time line both stay in the map
    // and are taken in scheduling order.
    std::uint64_t nextId = 1;
    bool stopping = false;
    // Pending timers per clock, by deadline then id.
    std::array<std::map<std::pair<Duration, std::uint64_t>, std::function<void()>>, 2> pending;
    Descriptor wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    // Indexed by ClockKind like pending, so the order here must match the enum and clockId.
    std::array<Descriptor, 2> timers{
        Descriptor(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)),
        Descriptor(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK))};

    void notify() const {
        const std::uint64_t one = 1;
        // The eventfd keeps its count until read, so a signal sent before the thread reaches poll
        // still wakes it.
        [[maybe_unused]] const auto written = ::write(wake.get(), &one, sizeof one);
    }

    void run() {
        for (;;) {
            std::vector<std::function<void()>> due;
            {
                const std::lock_guard lock(mutex);
                if (stopping) {
                    return;
                }
                for (std::size_t kind = 0; kind < 2; ++kind) {
                    auto& timers = pending[kind];
                    const Duration now = read(clockId(static_cast<ClockKind>(kind)));
                    while (!timers.empty() && timers.begin()->first.first <= now) {
                        // Moved out under the lock but called after it, so a callback may schedule
                        // or cancel timers. Once moved, a callback runs even if its timer is then
                        // cancelled.
                        due.push_back(std::move(timers.begin()->second));
                        timers.erase(timers.begin());
                    }
                    // With deadlines at 5 s and 9 s and a reading of 6 s, the first is taken and
                    // the timerfd is armed for 9 s. An empty map disarms it.
                    arm(kind, timers.empty() ? std::optional<Duration>() : timers.begin()->first.first);
                }
            }
            for (auto& fire : due) {
                fire();
            }
            if (!due.empty()) {
                // Time has passed and the callbacks may have added timers, so look again before
                // blocking.
                continue;
            }
            std::array<pollfd, 3> fds{pollfd{wake.get(), POLLIN, 0}, pollfd{timers[0].get(), POLLIN, 0},
                                      pollfd{timers[1].get(), POLLIN, 0}};
            // An interrupted wait leaves revents at zero: nothing is read and the loop starts
            // over.
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
                qCCritical(Log::concurrency) << "Clock timer thread cannot wait:" << errno;
                return;
            }
            std::uint64_t drained = 0;
            for (const pollfd& fd : fds) {
                if ((fd.revents & POLLIN) != 0) {
                    // Reading resets the descriptor; left unread, it would make every later poll
                    // return at once.
                    [[maybe_unused]] const auto bytes = ::read(fd.fd, &drained, sizeof drained);
                }
            }
        }
    }

    void arm(std::size_t kind, std::optional<Duration> deadline) const {
        itimerspec spec{};
        if (deadline) {
            // A zero value would disarm: a deadline at 0 is in the past anyway.
            const Duration at = std::max(*deadline, Duration(1));
            // The kernel wants whole seconds and a remainder below one second: 2.5 s becomes 2 and
            // 500000000.
            spec.it_value.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(at).count();
            spec.it_value.tv_nsec = (at % std::chrono::seconds(1)).count();
        }
        ::timerfd_settime(timers[kind].get(), TFD_TIMER_ABSTIME, &spec, nullptr);
    }
};

class SystemClock::Timer final : public ClockTimer {
public:
    Timer(std::weak_ptr<Shared> shared, std::size_t kind, std::pair<Duration, std::uint64_t> key)
        : shared_(std::move(shared))
        , kind_(kind)
        , key_(key) {}
    ~Timer() override { cancel(); }

    void cancel() override {
        if (const auto shared = shared_.lock()) {
            const std::lock_guard lock(shared->mutex);
            // Erasing a key that has fired or was cancelled before has no effect, so the
            // destructor can call this again.
            shared->pending[kind_].erase(key_);
        }
    }

private:
    std::weak_ptr<Shared> shared_;
    std::size_t kind_;
    std::pair<Duration, std::uint64_t> key_;
};

SystemClock::SystemClock()
    : shared_(std::make_shared<Shared>())
    , thread_([shared = shared_] { shared->run(); }) {
}

SystemClock::~SystemClock() {
    {
        const std::lock_guard lock(shared_->mutex);
        // Timers still pending at this point are dropped without firing.
        shared_->stopping = true;
    }
    shared_->notify();
    thread_.join();
}

Duration SystemClock::now(ClockKind kind) const {
    return read(clockId(kind));
}

std::chrono::system_clock::time_point SystemClock::wallNow() const {
    return std::chrono::system_clock::now();
}

std::unique_ptr<ClockTimer> SystemClock::schedule(ClockKind kind, Duration deadline,
                                                  std::function<void()> fire) {
    const auto index = static_cast<std::size_t>(kind);
    std::pair<Duration, std::uint64_t> key;
    {
        const std::lock_guard lock(shared_->mutex);
        key = {deadline, shared_->nextId++};
        shared_->pending[index].emplace(key, std::move(fire));
    }
    shared_->notify();
    // The timer may already have fired by now; the handle then just finds no entry to erase.
    return std::make_unique<Timer>(shared_, index, key);
}

} // namespace tazel
